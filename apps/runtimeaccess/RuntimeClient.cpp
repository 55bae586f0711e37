#include "RuntimeClient.h"

#include "foundation/LogText.h"
#include "foundation/VelkErrorCategory.h"

#include <spdlog/spdlog.h>

namespace BrannorRuntime {

using namespace Brannor::Velk;

namespace {

template <typename Result> Result failureResult() {
    Result result;
    result.requestID = -1;
    return result;
}

template <typename Result> std::future<Result> readyFailure() {
    std::promise<Result> promise;
    promise.set_value(failureResult<Result>());
    return promise.get_future();
}

}  // namespace

Client::~Client() {
    // The proxy goes first: its threads can reach this object until they are joined.
    link_.reset();
}

ErrorCode Client::connect(std::shared_ptr<IRuntimeService> link, const ClientIdentity& identity) {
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
}

template <typename Result, typename Request, typename Send>
std::future<Result> Client::submit(Request& request, const char* startLine, const char* failureLine, Send send) {
    try {
        spdlog::info(fmt::runtime(startLine), request.requestID);
        std::future<Result> future;
        {
            // The future is taken under the lock that files its promise.
            std::lock_guard lock(mutex_);
            auto [it, inserted] = pending_.try_emplace(request.requestID, std::in_place_type<std::promise<Result>>);
            future = std::get<std::promise<Result>>(it->second).get_future();
        }
        ErrorCode sent;
        if (link_) {
            request.senderID = identity_.senderID;
            sent = send(*link_, request);
        }
        if (sent.failed()) {
            spdlog::error(fmt::runtime(failureLine), request.requestID, sent.toString());
            std::lock_guard lock(mutex_);
            if (auto it = pending_.find(request.requestID); it != pending_.end()) {
                try {
                    std::get<std::promise<Result>>(it->second).set_value(failureResult<Result>());
                } catch (const std::exception&) {
                    // An answer came first: the product gets that one.
                }
            }
        }
        return future;
    } catch (const std::exception& e) {
        try {
            spdlog::error(fmt::runtime(failureLine), request.requestID, e.what());
        } catch (...) {
        }
        return readyFailure<Result>();
    }
}

std::future<AtrionContentDownloadResult> Client::submitAtrionContentRequest(AtrionContentRequest request) {
    return submit<AtrionContentDownloadResult>(
        request, "Starting atrion content download for requestID {}",
        "Failed to submit atrion content download request for requestID {}: {}",
        [](IRuntimeService& link, const AtrionContentRequest& r) { return link.downloadAtrionContent(r); });
}

std::future<VersionCheckResult> Client::submitVersionCheckRequest(VersionCheckRequest request) {
    return submit<VersionCheckResult>(request, "Starting version check for requestID {}",
                                      "Failed to submit version check request for requestID {}: {}",
                                      [](IRuntimeService& link, const VersionCheckRequest& r) {
                                          return link.checkUpdateAvailable(r);
                                      });
}

template <typename Result> void Client::fill(const Result& result, const char* noPromiseLine, const char* errorLine) {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(result.requestID);
    if (it == pending_.end()) {
        spdlog::error(fmt::runtime(noPromiseLine), result.requestID);
        return;
    }
    try {
        std::get<std::promise<Result>>(it->second).set_value(result);
    } catch (const std::bad_variant_access&) {
        spdlog::error(fmt::runtime(errorLine), "bad variant access");
    } catch (const std::future_error& e) {
        spdlog::error(fmt::runtime(errorLine),
                      e.code() == std::future_errc::promise_already_satisfied ? "promise already satisfied"
                      : e.code() == std::future_errc::no_state                ? "no state"
                                                                               : e.what());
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

void Client::eraseRequest(std::int32_t requestID) {
    std::lock_guard lock(mutex_);
    pending_.erase(requestID);
}

std::size_t Client::pendingCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

}  // namespace BrannorRuntime
