/*
 * Files each request of a session in a map under its number, sends it over the link and settles it
 * with at most one result, handed to the sink while the mutex is held. The entry is filed with a
 * ready-made failure, so a refusal, a send error or a lost connection can settle it without
 * knowing the request's kind. Answers reach the same entry through fill, and whichever result
 * comes first wins. Settled entries stay in the map until eraseRequest. connect belongs before the
 * submits, which read the link and the identity without the lock.
 */
#include "RuntimeClient.h"

#include "foundation/LogText.h"
#include "foundation/VelkErrorCategory.h"

#include <spdlog/spdlog.h>

namespace BrannorRuntime {

using namespace Brannor::Velk;

namespace {

// The result itself carries -1; the real number reaches the sink beside it, as the first argument
// of ready.
template <typename Result> Result failureResult() {
    Result result;
    result.requestID = -1;
    return result;
}

}  // namespace

Client::Client()
    : submitFailures_({"Failed to submit requests: ", "failed requests", "Submitting requests works again"}) {}

Client::~Client() {
    // The proxy goes first: its threads can reach this object until they are joined.
    link_.reset();
}

ErrorCode Client::connect(std::shared_ptr<IRuntimeService> link, const ClientIdentity& identity) {
    // The link is kept even when connecting fails, so a later disconnect still reaches it.
    link_ = std::move(link);
    identity_ = identity;
    RuntimeClientSession session;
    session.clientAppID = identity.applicationName + identity.applicationVersion;
    session.senderID = identity.senderID;
    session.applicationName = identity.applicationName;
    session.applicationVersion = identity.applicationVersion;
    return link_ ? link_->connect(session) : makeVelkCode(VelkErrorConnectingToHollin);
}

void Client::disconnect() {
    if (link_) (void)link_->disconnect(identity_.senderID);
    submitFailures_.reportCounted();  // while the log file is still attached
}

void Client::setResultSink(IResultSink* sink) {
    std::lock_guard lock(mutex_);
    sink_ = sink;
}

bool Client::setResult(std::int32_t requestID, Pending& pending, RequestResult result) {
    // The first result wins. Without a sink the result is dropped, yet the request counts as
    // settled, so a sink set later does not get it.
    if (pending.hasResult) return false;
    pending.hasResult = true;
    if (sink_) sink_->ready(requestID, std::move(result));
    return true;
}

// The mutex is held for filing and for settling, but not during send: an answer arriving on
// another thread needs it in fill.
template <typename Result, typename Request, typename Send>
void Client::submit(Request& request, const ErrorCode& refused, const char* startLine, const char* failureLine,
                    Send send) {
    const std::int32_t id = request.requestID;
    // Looks the entry up again, since the answer may have settled it or eraseRequest removed it
    // while the request was being sent; in both cases nothing more is handed over.
    auto failNow = [&] {
        std::lock_guard lock(mutex_);
        if (auto it = pending_.find(id); it != pending_.end()) setResult(id, it->second, it->second.failure);
    };
    try {
        spdlog::info(fmt::runtime(startLine), id);
        {
            // Filed before it is sent: an answer that comes at once finds it.
            std::lock_guard lock(mutex_);
            pending_.try_emplace(id, Pending{failureResult<Result>()});
        }
        // Starting from the refusal lets a refused request take the same logging and failure path
        // as one whose send failed.
        ErrorCode sent = refused;
        if (link_ && !refused.failed()) {
            request.senderID = identity_.senderID;
            sent = send(*link_, request);
        }
        if (!sent.failed()) {
            submitFailures_.succeeded();
            return;
        }
        submitFailures_.failed(fmt::format(fmt::runtime(failureLine), id, sent.toString()));
        failNow();
    } catch (const std::exception& e) {
        // Formatting and settling can throw again, for instance when memory runs out; swallowing
        // that keeps it from the caller.
        try {
            submitFailures_.failed(fmt::format(fmt::runtime(failureLine), id, e.what()));
            failNow();
        } catch (...) {
        }
    }
}

void Client::submitAtrionContentRequest(AtrionContentRequest request, ErrorCode refused) {
    submit<AtrionContentDownloadResult>(
        request, refused, "Starting atrion content download for requestID {}",
        "Failed to submit atrion content download request for requestID {}: {}",
        [](IRuntimeService& link, const AtrionContentRequest& r) { return link.downloadAtrionContent(r); });
}

void Client::submitVersionCheckRequest(VersionCheckRequest request, ErrorCode refused) {
    submit<VersionCheckResult>(request, refused, "Starting version check for requestID {}",
                               "Failed to submit version check request for requestID {}: {}",
                               [](IRuntimeService& link, const VersionCheckRequest& r) {
                                   return link.checkUpdateAvailable(r);
                               });
}

// The filed failure also serves as the mark of the request's kind. A version check result for a
// number filed as a content download is logged and leaves the entry unsettled, so the right answer
// can still be taken.
template <typename Result> void Client::fill(const Result& result, const char* noPromiseLine, const char* errorLine) {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(result.requestID);
    if (it == pending_.end()) {
        spdlog::error(fmt::runtime(noPromiseLine), result.requestID);
        return;
    }
    // An answer of the other kind, or a second one.
    if (!std::holds_alternative<Result>(it->second.failure)) {
        spdlog::error(fmt::runtime(errorLine), "bad variant access");
    } else if (!setResult(result.requestID, it->second, result)) {
        spdlog::error(fmt::runtime(errorLine), "promise already satisfied");
    }
}

ErrorCode Client::onAtrionContentDownloadResult(const AtrionContentDownloadResult& result) {
    spdlog::info(fmt::runtime(result.success ? "Atrion content download for requestID {} succeeded."
                                             : "Atrion content download for requestID {} failed"),
                 result.requestID);
    fill(result, "No promise found for atrion content download request {}",
         "Error setting atrion content download result promise: {}");
    return {};
}

ErrorCode Client::onVersionCheckResult(const VersionCheckResult& result) {
    spdlog::info(
        "Version check result received: maintenance version: {}, additional Data: {}, major version: {}, additional data {}",
        textForLog(result.maintenanceVersion), textForLog(result.maintenanceVersionData), textForLog(result.majorVersion),
        textForLog(result.majorVersionData));
    fill(result, "No promise found for check update available request {}",
         "Error setting check update available result promise: {}");
    return {};
}

void Client::failUnanswered(const std::string& reason) {
    std::size_t failed = 0;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, pending] : pending_) {
            // Counts just the requests settled here: with three filed and one already answered,
            // the log says 2. Entries stay filed, so a second call finds nothing new and logs
            // nothing.
            if (setResult(id, pending, pending.failure)) ++failed;
        }
    }
    if (failed > 0) spdlog::error("{} requests end as failures, no answer will come: {}", failed, reason);
}

void Client::eraseRequest(std::int32_t requestID) {
    std::lock_guard lock(mutex_);
    // An answer that comes after this is logged as having no promise; erasing an unknown number
    // does nothing.
    pending_.erase(requestID);
}

}  // namespace BrannorRuntime
