/*
 * Walks a chain of HTTPS redirects by hand, one request per hop, until a Location points at the
 * app's URI scheme. Curl does not follow redirects itself, so the loop sees each target before
 * acting on it and can stop at a scheme that curl could not fetch. Each hop brings back either a
 * transport error or a status with a possibly empty location, and the loop turns that into the
 * next URL or the final result.
 */
#include "HeadlessBrowser.h"

#include <curl/curl.h>

#include <memory>

namespace Brannor::Velk::HeadlessBrowser {

namespace {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

std::string withoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }

// Reporting the full size tells curl that the body was taken; a smaller count would abort the
// transfer with a write error.
std::size_t discardBody(char*, std::size_t size, std::size_t count, void*) { return size * count; }

struct Hop {
    long status = 0;
    std::string location;
    std::string error;
};

Hop get(const std::string& url, const std::string& caFile) {
    Hop hop;
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle) {
        hop.error = "curl_easy_init failed";
        return hop;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle.get(), CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle.get(), CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(handle.get(), CURLOPT_USERAGENT, "velk-headless-browser");
    curl_easy_setopt(handle.get(), CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, &discardBody);
    if (!caFile.empty()) curl_easy_setopt(handle.get(), CURLOPT_CAINFO, caFile.c_str());
    const CURLcode code = curl_easy_perform(handle.get());
    if (code != CURLE_OK) {
        hop.error = std::string(curl_easy_strerror(code)) + (errorBuffer[0] ? std::string(": ") + errorBuffer : "");
        return hop;
    }
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &hop.status);
    struct curl_header* header = nullptr;
    // Index 0 with request -1 picks the first Location of the last response. The header's memory
    // belongs to the handle, so its value is copied before the handle goes.
    if (curl_easy_header(handle.get(), "Location", 0, CURLH_HEADER, -1, &header) == CURLHE_OK && header) {
        hop.location = header->value;
    }
    return hop;
}

}  // namespace

NavigationResult followToAppRedirect(const std::string& url, const std::string& caFile, int maxHops) {
    NavigationResult result;
    std::string current = url;
    // The bound counts redirects followed, not requests: with maxHops 5 up to six requests are
    // made.
    for (int hopCount = 0; hopCount <= maxHops; ++hopCount) {
        const Hop hop = get(current, caFile);
        if (!hop.error.empty()) {
            result.error = withoutQuery(current) + ": " + hop.error;
            return result;
        }
        if (hop.status < 300 || hop.status > 399 || hop.location.empty()) {
            result.error = withoutQuery(current) + ": answered " + std::to_string(hop.status) + " without a redirect";
            return result;
        }
        if (hop.location.rfind(kAppScheme, 0) == 0) {
            result.ok = true;
            result.appUri = hop.location;
            return result;
        }
        // Only absolute https targets are followed, so a relative one such as "/login" ends here
        // as well as plain http.
        if (hop.location.rfind("https://", 0) != 0) {
            result.error = withoutQuery(current) + ": redirect to " + withoutQuery(hop.location) + " is not followed";
            return result;
        }
        current = hop.location;
    }
    result.error = "too many redirects";
    return result;
}

}  // namespace Brannor::Velk::HeadlessBrowser
