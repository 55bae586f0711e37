/*
 * Builds the text pieces of an HTTP request: escaped query strings, header lines, the user agent,
 * and the origin part of a URL. The functions share no state and report trouble through an empty
 * result or false rather than an error code. The header check is separate from the header builder,
 * which joins names and values as they are, so a caller has to run the check itself.
 */
#include "account/HttpRequestText.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <memory>

namespace Brannor::Velk {

std::string percentEncode(const std::string& text) {
    // libcurl takes the length as an int and reads 0 as "measure with strlen", so both ends of the
    // range are settled before the cast.
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
    // libcurl's escape needs no handle since 7.82.
    std::unique_ptr<char, decltype(&curl_free)> escaped(
        curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size())), &curl_free);
    return escaped ? std::string(escaped.get()) : std::string();
}

std::string buildQueryString(const HttpParameterList& parameters) {
    std::string query;
    for (const auto& [name, value] : parameters) {
        if (!query.empty()) query += '&';
        query += percentEncode(name);
        if (!value.empty()) {
            query += '=';
            query += percentEncode(value);
        }
    }
    return query;
}

std::vector<std::string> buildHeaderLines(const HttpParameterList& headers) {
    std::vector<std::string> lines;
    lines.reserve(headers.size());
    for (const auto& [name, value] : headers) lines.push_back(name + ":" + value);
    return lines;
}

bool headersAreSafe(const HttpParameterList& headers) {
    // The explicit length 3 keeps the NUL in the search set; built from the bare literal, the
    // string would stop before it.
    const auto safe = [](const std::string& text) { return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos; };
    for (const auto& [name, value] : headers) {
        if (!safe(name) || !safe(value)) return false;
    }
    return true;
}

std::string extractSchemeAndHost(const std::string& url) {
    static constexpr std::string_view scheme = "https://";
    const auto start = url.find(scheme);
    if (start == std::string::npos) return {};
    const auto hostStart = start + scheme.size();
    // The authority ends at the path, and also at a query or fragment that follows the host directly.
    const auto end = url.find_first_of("/?#", hostStart);
    // Measured from the scheme: with start 0 and a 7-character authority, end and length are both
    // 15. A length of 8 is the scheme alone, so there is no host.
    const auto length = (end == std::string::npos ? url.size() : end) - start;
    if (length == scheme.size()) return {};
    return url.substr(start, length);
}

std::string buildUserAgent(const std::string& productName, const SystemInfo& info, const std::string& infoPageUrl) {
    nlohmann::ordered_json system;
    system["OSName"] = info.platform + " " + std::to_string(info.osMajorVersion);
    system["OSVersion"] = std::to_string(info.osMajorVersion) + "." + std::to_string(info.osMinorVersion) + " (" +
                          std::to_string(info.osBuildNumber) + ")";
    system["UserLanguage"] = info.uiLanguage;
    // The replace handler substitutes invalid UTF-8 in the system texts; the default handler would
    // throw.
    const auto systemText = system.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return productName + "/" + kClientVersion + " (" + systemText + "; +" + infoPageUrl + ")";
}

}  // namespace Brannor::Velk
