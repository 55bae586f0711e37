/*
 * Runs HTTP requests through libcurl, GETs on detached threads and POSTs on the calling thread.
 * Each request takes a guard from the shared tracker and a context that copies the current
 * settings, then hands both to the free functions that do the transfer. Clean-up cancels and waits
 * through that tracker before it shuts libcurl down, which is why no request may start without a
 * guard. Failures inside the task machinery come back as an ordinary result holding an error, so
 * callers need not expect exceptions from the futures.
 */
#include "account/LibCurlTransfer.h"

#include "account/CurlErrorCategory.h"
#include "account/HttpRequestText.h"
#include "account/ServerHostSettings.h"
#include "foundation/SystemInfo.h"
#include "foundation/VelkErrorCategory.h"

#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <thread>

namespace Brannor::Velk {

namespace {

// Gives a future that is ready at once, for the case where no thread could be started to fill it.
template <typename Result>
std::future<Result> readyFuture(Result result) {
    std::promise<Result> promise;
    promise.set_value(std::move(result));
    return promise.get_future();
}

template <typename Result>
Result taskFailure() {
    Result result;
    result.error = makeVelkCode(VelkGeneralFailure, "request task");
    return result;
}

// Runs one request on a thread of its own. The result is handed over first, then the loop is
// woken, then the request counts as ended: once clean-up has waited for the requests every future
// is ready and nothing raises the wake-up any more.
template <typename Result, typename Work>
std::future<Result> startTask(RequestTracker::Guard guard, IMainLoopWakeup* wakeup, Work work) {
    try {
        auto promise = std::make_shared<std::promise<Result>>();
        auto future = promise->get_future();
        // The thread is detached, so nobody can join it; the guard it carries is the only thing by
        // which clean-up knows that it still runs.
        std::thread([promise, guard = std::move(guard), wakeup, work = std::move(work)]() mutable {
            try {
                promise->set_value(work());
            } catch (...) {
                try {
                    // Reached when the work or the first set_value threw. A second throw is
                    // swallowed, because an exception leaving a thread function ends the process.
                    promise->set_value(taskFailure<Result>());
                } catch (...) {
                }
            }
            // The local is destroyed when the body ends, after wake() has returned. Released any
            // sooner, clean-up could finish and the wake-up object be destroyed while this thread
            // still calls it.
            const auto ended = std::move(guard);
            if (wakeup) wakeup->wake();
        }).detach();
        return future;
    } catch (...) {
        // Thread creation or an allocation failed. The caller still gets a ready future and the
        // loop is still woken, so this path looks like any finished request.
        std::future<Result> failed = readyFuture(taskFailure<Result>());
        if (wakeup) wakeup->wake();
        return failed;
    }
}

}  // namespace

LibCurlTransfer::LibCurlTransfer() : LibCurlTransfer(TransferOptions{}) {}

LibCurlTransfer::LibCurlTransfer(TransferOptions options, IMainLoopWakeup& wakeup)
    : LibCurlTransfer(std::move(options)) {
    // Set after the delegated constructor is done, when no request can have started yet. The
    // object is borrowed, not owned.
    wakeup_ = &wakeup;
}

LibCurlTransfer::LibCurlTransfer(TransferOptions options) : options_(std::move(options)) {
    // Values given in the options win: host settings fill in the probe URL and the CA file only
    // where these are empty. With useHostSettings off, the default hosts contribute just the info
    // page.
    const ServerHostSettings hosts = options_.useHostSettings ? currentServerHostSettings() : defaultServerHostSettings();
    if (options_.useHostSettings) {
        if (options_.probeUrl.empty()) options_.probeUrl = hosts.probeUrl();
        if (options_.extraCaFile.empty()) options_.extraCaFile = hosts.extraCaFile;
    }
    infoPageUrl_ = hosts.infoPageUrl;
    trustStore_ = std::make_shared<TrustStore>(options_.extraCaFile);
}

LibCurlTransfer::~LibCurlTransfer() {
    cleanupTransfer();
    // Requests made outside the initialised state are waited for as well.
    tracker_->cancelAndWait();
}

ErrorCode LibCurlTransfer::initialiseTransfer(const std::string& productName, std::int32_t networkCheckTimeoutSeconds) {
    // A repeated call changes nothing and keeps the first product name and time-out. After
    // clean-up the state differs, so the set-up runs again.
    if (state_ == TransferState::Initialised) return {};
    try {
        // A failure to gather or format the system details must not stop the set-up, so the user
        // agent falls back to product and version.
        userAgent_ = buildUserAgent(productName, getSystemInfo(), infoPageUrl_);
    } catch (...) {
        userAgent_ = productName + "/" + kClientVersion;
    }
    networkCheckTimeoutSeconds_ = networkCheckTimeoutSeconds;
    const CURLcode code = curl_global_init(CURL_GLOBAL_ALL);
    // The state stays as it was on failure, so clean-up calls curl_global_cleanup only after a
    // curl_global_init that succeeded.
    if (code != CURLE_OK) return ErrorCode(static_cast<int32_t>(code), curlErrorCategory());
    state_ = TransferState::Initialised;
    return {};
}

ErrorCode LibCurlTransfer::initialiseTransfer(const std::string& productName) { return initialiseTransfer(productName, 3); }

ErrorCode LibCurlTransfer::cleanupTransfer() {
    if (state_ == TransferState::Initialised) {
        // libcurl's global clean-up must not run under a live request.
        tracker_->cancelAndWait();
        curl_global_cleanup();
        state_ = TransferState::CleanedUp;
    }
    return {};
}

void LibCurlTransfer::setTlsRevocationForceSoftFail(bool softFail) { tlsRevocationForceSoftFail_ = softFail; }

// Takes a snapshot for one request. Worker threads use this copy and the shared tracker and trust
// store instead of the transfer's own fields, so a later settings change affects later requests
// only.
RequestContext LibCurlTransfer::makeContext(HttpRequestKind kind) const {
    RequestContext context;
    context.userAgent = userAgent_;
    context.tlsRevocationForceSoftFail = tlsRevocationForceSoftFail_;
    context.trustStore = trustStore_;
    context.bounds = options_.boundsFor(kind);
    context.tracker = tracker_;
    return context;
}

std::future<HttpGetResult> LibCurlTransfer::requestHttpGetAsync(const std::string& url, const HttpParameterList& query,
                                                                const HttpParameterList& headers, HttpRequestKind kind) {
    // The guard is taken on the calling thread, so the request is counted before this call returns
    // and clean-up cannot overlook a thread that is still starting. The arguments are captured by
    // copy because the caller's references may be gone by the time the thread reads them.
    return startTask<HttpGetResult>(tracker_->begin(), wakeup_, [context = makeContext(kind), url, query, headers] {
        return performHttpGet(context, url, query, headers, std::nullopt);
    });
}

std::future<HttpGetResult> LibCurlTransfer::requestHttpGetAsync(const std::string& url, const HttpParameterList& query,
                                                                const HttpParameterList& headers) {
    return requestHttpGetAsync(url, query, headers, HttpRequestKind::Document);
}

std::future<HttpGetResult> LibCurlTransfer::requestHttpGetAsync(const std::string& url) {
    return requestHttpGetAsync(url, {}, {}, HttpRequestKind::Document);
}

std::future<HttpGetBinaryResult> LibCurlTransfer::requestHttpGetBinaryAsync(const std::string& url, HttpRequestKind kind) {
    return startTask<HttpGetBinaryResult>(tracker_->begin(), wakeup_, [context = makeContext(kind), url] {
        return performHttpGetBinary(context, url);
    });
}

std::future<HttpGetBinaryResult> LibCurlTransfer::requestHttpGetBinaryAsync(const std::string& url) {
    return requestHttpGetBinaryAsync(url, HttpRequestKind::Document);
}

HttpPostResult LibCurlTransfer::requestHttpPost(const std::string& url, const HttpParameterList& form,
                                                const HttpParameterList& headers) {
    try {
        // Counts the blocking request as well, so a clean-up on another thread cancels it or waits
        // for it. No wake-up is raised, since the caller gets the result directly.
        const auto guard = tracker_->begin();
        return performHttpPost(makeContext(HttpRequestKind::Document), url, form, headers);
    } catch (...) {
        return taskFailure<HttpPostResult>();
    }
}

std::string LibCurlTransfer::urlEncode(const std::string& text) {
    // The handle only tests whether libcurl can create one; percentEncode works without it, so it
    // is closed first.
    CURL* handle = curl_easy_init();
    if (!handle) {
        spdlog::error("LibCurlTransfer::urlEncode: error initializing curl");
        return {};
    }
    curl_easy_cleanup(handle);
    try {
        return percentEncode(text);
    } catch (...) {
        return {};
    }
}

std::int64_t LibCurlTransfer::steadyNow() const {
    // A clock supplied in the options replaces the system one and must likewise count nanoseconds.
    // The steady clock is unaffected when the wall clock is set.
    if (options_.steadyClockNanoseconds) return options_.steadyClockNanoseconds();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace Brannor::Velk
