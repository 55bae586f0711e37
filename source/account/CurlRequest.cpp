#include "account/CurlRequest.h"

#include "account/CurlErrorCategory.h"
#include "account/CurlTrace.h"
#include "account/HttpRequestText.h"
#include "foundation/FolderKind.h"
#include "foundation/IPlatformSupport.h"
#include "foundation/Logging.h"
#include "foundation/ScopedDurationLogger.h"
#include "foundation/VelkErrorCategory.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <spdlog/spdlog.h>

#include <array>
#include <memory>

namespace Brannor::Velk {

namespace {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

struct ResponseBuffer {
    std::string bytes;
    std::size_t maxBytes = 0;
};

std::size_t writeCallback(char* data, std::size_t size, std::size_t count, void* userData) {
    auto* buffer = static_cast<ResponseBuffer*>(userData);
    const std::size_t length = size * count;
    if (buffer->maxBytes != 0 && buffer->bytes.size() + length > buffer->maxBytes) return 0;
    try {
        buffer->bytes.append(data, length);
    } catch (...) {
        return 0;  // libcurl ends the transfer with a write error
    }
    return length;
}

int progressCallback(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* tracker = static_cast<const RequestTracker*>(userData);
    return tracker && tracker->cancelling() ? 1 : 0;
}

CURLcode sslContextCallback(CURL*, void* sslContext, void* userData) {
    const auto* caFile = static_cast<const std::string*>(userData);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    if (!store || X509_STORE_load_file(store, caFile->c_str()) != 1) return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

ErrorCode curlCode(CURLcode code) { return ErrorCode(static_cast<int32_t>(code), curlErrorCategory()); }

// Options shared by GET and POST.
HeaderList configure(CURL* handle, const RequestContext& context, const std::string& url,
                     const HttpParameterList& headers, char* errorBuffer, ResponseBuffer& buffer) {
    if (isDebugLoggingEnabled()) {
        curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &curlTraceCallback);
        curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    }
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_USERAGENT, context.userAgent.c_str());
    // Credentials travel in these requests: never in the clear, never to another scheme.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    if (context.tlsRevocationForceSoftFail) curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    if (!context.extraCaFile.empty()) {
        curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &sslContextCallback);
        curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, const_cast<std::string*>(&context.extraCaFile));
    }
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    const auto& bounds = context.bounds;
    if (bounds.connectTimeoutSeconds > 0) curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, bounds.connectTimeoutSeconds);
    if (bounds.lowSpeedLimitBytes > 0 && bounds.lowSpeedTimeSeconds > 0) {
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, bounds.lowSpeedLimitBytes);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, bounds.lowSpeedTimeSeconds);
    }
    if (context.tracker) {
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &progressCallback);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, context.tracker.get());
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    }
    buffer.maxBytes = bounds.maxBodyBytes;
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &writeCallback);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &buffer);

    HeaderList list;
    for (const auto& line : buildHeaderLines(headers)) {
        curl_slist* extended = curl_slist_append(list.get(), line.c_str());
        if (!extended) break;
        list.release();
        list.reset(extended);
    }
    if (list) curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list.get());
    return list;
}

std::string failureText(CURLcode code, const char* errorBuffer) {
    std::string text = curl_easy_strerror(code);
    if (errorBuffer[0] != '\0') text += "\n" + stripQueries(errorBuffer);
    return text;
}

void logProxyError(CURL* handle, CURLcode code) {
    if (code != CURLE_PROXY) return;
    long proxyError = 0;
    if (curl_easy_getinfo(handle, CURLINFO_PROXY_ERROR, &proxyError) == CURLE_OK && proxyError != 0) {
        spdlog::error("The detailed proxy error: {}", proxyError);
    }
}

bool isCertificateFailure(CURLcode code) { return code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE; }

// Logs a failed transfer and gives its result: the libcurl code, or 13 for a certificate that is not
// trusted. Returns true when the request ends there.
bool reportFailedPerform(CURL* handle, CURLcode code, const char* method, const char* errorBuffer, ErrorCode& error) {
    error = curlCode(code);
    spdlog::error("Request http {} not OK: {}", method, failureText(code, errorBuffer));
    logProxyError(handle, code);
    if (!isCertificateFailure(code)) return false;
    error = makeVelkCode(VelkHttpUnknownFailure);
    return true;
}

// A handle for a new request, or none with the reason: the "nointernet" marker answers as an
// unresolvable host without any request.
EasyHandle startRequest(ErrorCode& error) {
    if (isNoInternetMarkerPresent()) {
        error = curlCode(CURLE_COULDNT_RESOLVE_HOST);
        return nullptr;
    }
    EasyHandle handle(curl_easy_init());
    if (!handle) error = makeVelkCode(VelkGeneralFailure, "curl_easy_init");
    return handle;
}

}  // namespace

bool isNoInternetMarkerPresent() {
    try {
        auto& platform = getPlatformSupport();
        return platform.exists(platform.getFolder(SingleUser, "Qorvane") + platform.getPathSeparator() + "nointernet");
    } catch (...) {
        return false;
    }
}

HttpGetResult performHttpGet(const RequestContext& context, const std::string& url, const HttpParameterList& query,
                             const HttpParameterList& headers, std::optional<long> timeoutSeconds) {
    ScopedDurationLogger duration("requestHttpGetSynchronous");
    HttpGetResult result;
    EasyHandle handle = startRequest(result.error);
    if (!handle) return result;
    const std::string requestUrl = query.empty() ? url : url + "?" + buildQueryString(query);
    std::array<char, CURL_ERROR_SIZE> errorBuffer{};
    ResponseBuffer buffer;
    const HeaderList headerList = configure(handle.get(), context, requestUrl, headers, errorBuffer.data(), buffer);
    if (timeoutSeconds) curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT, *timeoutSeconds);
    if (!timeoutSeconds || *timeoutSeconds == 0) {
        if (context.bounds.maxTransferSeconds > 0) curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT, context.bounds.maxTransferSeconds);
    }

    const CURLcode code = curl_easy_perform(handle.get());
    if (code != CURLE_OK && reportFailedPerform(handle.get(), code, "GET", errorBuffer.data(), result.error)) {
        return result;
    }
    long status = 0;
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
    if (!buffer.bytes.empty()) {
        result.body = buffer.bytes;
        spdlog::debug("Http get response: {}", result.body);
    }
    if (status != 200) {
        std::string message = std::to_string(status);
        if (!buffer.bytes.empty()) message += " " + buffer.bytes;
        result.error = makeVelkCode(VelkHttpFailure, std::move(message));
        spdlog::error("Http GET status code from {}: {}", extractSchemeAndHost(url), status);
    }
    return result;
}

HttpPostResult performHttpPost(const RequestContext& context, const std::string& url, const HttpParameterList& form,
                               const HttpParameterList& headers) {
    HttpPostResult result;
    EasyHandle handle = startRequest(result.error);
    if (!handle) return result;
    std::array<char, CURL_ERROR_SIZE> errorBuffer{};
    ResponseBuffer buffer;
    const HeaderList headerList = configure(handle.get(), context, url, headers, errorBuffer.data(), buffer);
    const std::string body = buildQueryString(form);
    curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    if (context.bounds.maxTransferSeconds > 0) curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT, context.bounds.maxTransferSeconds);

    const CURLcode code = curl_easy_perform(handle.get());
    if (code != CURLE_OK && reportFailedPerform(handle.get(), code, "POST", errorBuffer.data(), result.error)) {
        return result;
    }
    if (!buffer.bytes.empty()) {
        result.body = buffer.bytes.substr(0, buffer.bytes.find('\0'));
        // The count only: answers of the token endpoint carry tokens.
        spdlog::debug("Http post response: {}", buffer.bytes.size());
    }
    return result;
}

}  // namespace Brannor::Velk
