/*
 * Runs single blocking HTTPS requests with libcurl and turns their outcome into result objects.
 * GET and POST follow the same path: check the headers, obtain a handle, set the shared options,
 * perform, map a failure, then read the status and move the body out. Callbacks running inside the
 * perform call fill the response buffer, enforce its size limit and watch for cancellation.
 * libcurl keeps bare pointers to the buffers, the header list and the tracker, so these must stay
 * alive until the perform call returns.
 */
#include "account/CurlRequest.h"

#include "account/CurlErrorCategory.h"
#include "account/CurlTrace.h"
#include "account/HttpRequestText.h"
#include "foundation/FolderKind.h"
#include "foundation/IPlatformSupport.h"
#include "foundation/LogText.h"
#include "foundation/Logging.h"
#include "foundation/ScopedDurationLogger.h"
#include "foundation/VelkErrorCategory.h"

#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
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

// Collects the answer up to the request's limit; one more byte ends the transfer with a write error.
template <typename Body>
struct ResponseBuffer {
    Body bytes;
    // Zero means no limit.
    std::size_t maxBytes = 0;
    // Tells a refusal for size apart from other write errors, which end with the same libcurl
    // code.
    bool tooLarge = false;
    // Borrowed, for asking the announced length; the request's own EasyHandle frees it.
    CURL* handle = nullptr;
};

// An announced length (within the limit) is reserved at once, so the buffer never holds a
// half-grown copy of a large body beside the full one.
template <typename Body>
void reserveAnnounced(ResponseBuffer<Body>& buffer) {
    curl_off_t announced = -1;
    if (!buffer.handle || curl_easy_getinfo(buffer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) != CURLE_OK) return;
    if (announced <= 0) return;
    const auto wanted = static_cast<std::size_t>(announced);
    if (buffer.maxBytes == 0 || wanted <= buffer.maxBytes) buffer.bytes.reserve(wanted);
}

// libcurl calls this for each chunk of the body. Returning anything but the chunk's length ends
// the transfer, and no exception may pass through libcurl's C code, hence the catch.
template <typename Body>
std::size_t writeCallback(char* data, std::size_t size, std::size_t count, void* userData) {
    auto* buffer = static_cast<ResponseBuffer<Body>*>(userData);
    const std::size_t length = size * count;
    // Compares with the room left rather than adding, which could overflow. With a limit of 100
    // and 90 bytes held, a chunk of 10 fits and one of 11 is refused whole.
    if (buffer->maxBytes != 0 && length > buffer->maxBytes - std::min(buffer->maxBytes, buffer->bytes.size())) {
        buffer->tooLarge = true;
        return 0;
    }
    try {
        // By the first chunk the response headers have been read, so the announced length is
        // known.
        if (buffer->bytes.empty()) reserveAnnounced(*buffer);
        buffer->bytes.insert(buffer->bytes.end(), data, data + length);
    } catch (...) {
        return 0;  // libcurl ends the transfer with a write error
    }
    return length;
}

// A nonzero return makes libcurl abort the transfer, which is how a cancelled tracker stops a
// request that is already running.
int progressCallback(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* tracker = static_cast<const RequestTracker*>(userData);
    return tracker && tracker->cancelling() ? 1 : 0;
}

ErrorCode curlCode(CURLcode code) { return ErrorCode(static_cast<int32_t>(code), curlErrorCategory()); }

// Options shared by GET and POST.
template <typename Body>
HeaderList configure(CURL* handle, const RequestContext& context, const std::string& url,
                     const HttpParameterList& headers, char* errorBuffer, ResponseBuffer<Body>& buffer) {
    if (isDebugLoggingEnabled()) {
        curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &curlTraceCallback);
        curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    }
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_USERAGENT, context.userAgent.c_str());
    // Credentials travel in these requests: never in the clear, never to another scheme.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // A redirect is not followed: its 3xx status comes back to the caller, and GET reports it as a
    // failure.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its time-outs, which is unsuitable in a program with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    if (context.tlsRevocationForceSoftFail) curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    if (context.trustStore) context.trustStore->attach(handle);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    const auto& bounds = context.bounds;
    if (bounds.connectTimeoutSeconds > 0) curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, bounds.connectTimeoutSeconds);
    // libcurl needs both values: the transfer ends when it stays below this many bytes per second
    // for that many seconds.
    if (bounds.lowSpeedLimitBytes > 0 && bounds.lowSpeedTimeSeconds > 0) {
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, bounds.lowSpeedLimitBytes);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, bounds.lowSpeedTimeSeconds);
    }
    if (context.tracker) {
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &progressCallback);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, context.tracker.get());
        // Without this libcurl never calls the progress function, and cancelling would have no
        // effect.
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    }
    buffer.maxBytes = bounds.maxBodyBytes;
    buffer.handle = handle;
    // Refuses an announced length at once; the write callback holds for every other answer.
    if (bounds.maxBodyBytes > 0) {
        curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(bounds.maxBodyBytes));
    }
    if (bounds.maxTransferSeconds > 0) curl_easy_setopt(handle, CURLOPT_TIMEOUT, bounds.maxTransferSeconds);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &writeCallback<Body>);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &buffer);

    HeaderList list;
    for (const auto& line : buildHeaderLines(headers)) {
        curl_slist* extended = curl_slist_append(list.get(), line.c_str());
        if (!extended) break;
        // Appending to a non-empty list returns the same head, so ownership is released first; a
        // plain reset would free the list just extended. A failed append returns null and leaves
        // the old list intact and owned.
        list.release();
        list.reset(extended);
    }
    if (list) curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list.get());
    // libcurl does not copy the list, so the caller must hold it until the transfer is over.
    return list;
}

std::string failureText(CURLcode code, const char* errorBuffer) {
    std::string text = curl_easy_strerror(code);
    // libcurl's detail text can quote the URL, so queries are stripped before it is escaped for
    // the log.
    if (errorBuffer[0] != '\0') text += "\n" + textForLog(stripQueries(errorBuffer));
    return text;
}

void logProxyError(CURL* handle, CURLcode code) {
    // The detailed proxy code has a meaning only with this result.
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
    // For other failures the caller goes on, so a status or partial body received before the
    // failure still reaches the result.
    if (!isCertificateFailure(code)) return false;
    error = makeVelkCode(VelkHttpUnknownFailure);
    return true;
}

// A handle for a new request, or none with the reason: the "nointernet" marker answers as an
// unresolvable host without any request.
EasyHandle startRequest(ErrorCode& error) {
    // Tested before a handle exists, so callers see the same code as on a machine that is really
    // offline.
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
        // A failed folder lookup counts as no marker, so requests proceed normally.
        return false;
    }
}

namespace {

ErrorCode refusedHeaders(const char* method) {
    spdlog::error("Request http {} refused: a header name or value holds CR, LF or NUL", method);
    return ErrorCode(EINVAL, std::generic_category(), "header name or value holds CR, LF or NUL");
}

void reportTooLarge(const char* method, const std::string& url, std::size_t limit, ErrorCode& error) {
    spdlog::error("Http {} answer from {} larger than {} bytes", method, textForLog(extractSchemeAndHost(url)), limit);
    // Only the message changes; the libcurl code stored by reportFailedPerform stays, so this must
    // run after it.
    error.message = "answer larger than " + std::to_string(limit) + " bytes";
}

// What of a received body goes into an error text or a log line.
constexpr std::size_t kBodyTextBytes = 256;

std::string bodyText(const std::string& body) { return textForLog(body, kBodyTextBytes); }
// Binary content is described by its size alone and never printed.
std::string bodyText(const std::vector<std::uint8_t>& body) { return "(" + std::to_string(body.size()) + " bytes)"; }

void logResponse(const std::string& body) { spdlog::debug("Http get response: {}", bodyText(body)); }
void logResponse(const std::vector<std::uint8_t>& body) { spdlog::debug("Http get response: {} bytes", body.size()); }

// The body type of Result selects the buffer, the write callback and the logging overloads, so
// text and binary GETs share this one procedure.
template <typename Result>
Result runGet(const RequestContext& context, const std::string& url, const HttpParameterList& query,
              const HttpParameterList& headers, std::optional<long> timeoutSeconds) {
    using Body = decltype(Result::body);
    ScopedDurationLogger duration("requestHttpGetSynchronous");
    Result result;
    if (!headersAreSafe(headers)) {
        result.error = refusedHeaders("GET");
        return result;
    }
    EasyHandle handle = startRequest(result.error);
    if (!handle) return result;
    const std::string requestUrl = query.empty() ? url : url + "?" + buildQueryString(query);
    // Starts zeroed, so an empty string later means that libcurl gave no further detail.
    std::array<char, CURL_ERROR_SIZE> errorBuffer{};
    ResponseBuffer<Body> buffer;
    const HeaderList headerList = configure(handle.get(), context, requestUrl, headers, errorBuffer.data(), buffer);
    // Set after configure on purpose: the later value wins, so a caller's 10 seconds replace a
    // general bound of 300.
    if (timeoutSeconds && *timeoutSeconds > 0) curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT, *timeoutSeconds);

    const CURLcode code = curl_easy_perform(handle.get());
    if (code != CURLE_OK && reportFailedPerform(handle.get(), code, "GET", errorBuffer.data(), result.error)) {
        return result;
    }
    if (buffer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) reportTooLarge("GET", url, buffer.maxBytes, result.error);
    // Stays 0 when the transfer ended before any response arrived.
    long status = 0;
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
    result.httpStatus = static_cast<std::int32_t>(status);
    // Only 200 counts as success, so even a 204 gives an error. The new error replaces one set
    // earlier; a 404 with the body "gone" reads "404 gone".
    if (status != 200) {
        std::string message = std::to_string(status);
        if (!buffer.bytes.empty()) message += " " + bodyText(buffer.bytes);
        result.error = makeVelkCode(VelkHttpFailure, std::move(message));
        spdlog::error("Http GET status code from {}: {}", textForLog(extractSchemeAndHost(url)), status);
    }
    // The body is handed over on failure too, so callers can read a server's error answer.
    if (!buffer.bytes.empty()) {
        logResponse(buffer.bytes);
        result.body = std::move(buffer.bytes);
    }
    return result;
}

}  // namespace

HttpGetResult performHttpGet(const RequestContext& context, const std::string& url, const HttpParameterList& query,
                             const HttpParameterList& headers, std::optional<long> timeoutSeconds) {
    return runGet<HttpGetResult>(context, url, query, headers, timeoutSeconds);
}

HttpGetBinaryResult performHttpGetBinary(const RequestContext& context, const std::string& url) {
    return runGet<HttpGetBinaryResult>(context, url, {}, {}, std::nullopt);
}

HttpPostResult performHttpPost(const RequestContext& context, const std::string& url, const HttpParameterList& form,
                               const HttpParameterList& headers) {
    HttpPostResult result;
    if (!headersAreSafe(headers)) {
        result.error = refusedHeaders("POST");
        return result;
    }
    EasyHandle handle = startRequest(result.error);
    if (!handle) return result;
    std::array<char, CURL_ERROR_SIZE> errorBuffer{};
    ResponseBuffer<std::string> buffer;
    const HeaderList headerList = configure(handle.get(), context, url, headers, errorBuffer.data(), buffer);
    // Unlike the URL, the POST data is not copied by libcurl: this string must outlive the perform
    // call.
    const std::string body = buildQueryString(form);
    curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDS, body.c_str());
    // Giving the size keeps libcurl from measuring the body with strlen.
    curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));

    const CURLcode code = curl_easy_perform(handle.get());
    if (code != CURLE_OK && reportFailedPerform(handle.get(), code, "POST", errorBuffer.data(), result.error)) {
        return result;
    }
    if (buffer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) reportTooLarge("POST", url, buffer.maxBytes, result.error);
    long status = 0;
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
    // A 400 with its body therefore reaches the caller without an error of its own; callers must
    // look at the status.
    result.httpStatus = static_cast<std::int32_t>(status);
    if (!buffer.bytes.empty()) {
        // The count only: answers of the token endpoint carry tokens.
        spdlog::debug("Http post response: {}", buffer.bytes.size());
        // Cuts the text at the first NUL, so "ab", NUL, "cd" becomes "ab"; GET bodies keep all
        // their bytes.
        if (const auto nul = buffer.bytes.find('\0'); nul != std::string::npos) buffer.bytes.resize(nul);
        result.body = std::move(buffer.bytes);
    }
    return result;
}

}  // namespace Brannor::Velk
