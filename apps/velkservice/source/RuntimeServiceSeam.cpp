/*
 * Keeps one session per senderID and answers a content or version request through that session's
 * client before the call returns. Each answer carries the requestID of its request. The return
 * value is a success in all cases, so a client learns the outcome from its callback alone.
 */
#include "RuntimeServiceSeam.h"

#include <spdlog/spdlog.h>

namespace Brannor::Velk {

ErrorCode UnavailableRuntimeService::connect(const BrannorRuntime::RuntimeClientSession& session) {
    // A second connect with the same senderID replaces the earlier session.
    sessions_[session.senderID] = session;
    return {};
}

ErrorCode UnavailableRuntimeService::disconnect(const std::string& senderID) {
    spdlog::info("Removing client {}", senderID);
    // An unknown sender is only logged, so a repeated disconnect is no error.
    if (sessions_.erase(senderID) == 0) {
        spdlog::warn("Can't find session for client {}", senderID);
        return {};
    }
    spdlog::info("Client successfully removed");
    return {};
}

ErrorCode UnavailableRuntimeService::downloadAtrionContent(const AtrionContentRequest& request) {
    const AtrionContentDownloadResult result{request.requestID, false, {}};
    spdlog::info("Notifying client with senderID {} of atrion content download result | success: {}",
                 request.senderID, result.success);
    // Without a session or a client in it the answer is dropped.
    if (auto session = sessions_.find(request.senderID); session != sessions_.end() && session->second.client)
        session->second.client->onAtrionContentDownloadResult(result);
    return {};
}

ErrorCode UnavailableRuntimeService::checkUpdateAvailable(const VersionCheckRequest& request) {
    VersionCheckResult result;
    result.requestID = request.requestID;
    result.maintenanceVersion = request.version;
    spdlog::info("Notifying client with senderID {} of version check result.", request.senderID);
    if (auto session = sessions_.find(request.senderID); session != sessions_.end() && session->second.client)
        session->second.client->onVersionCheckResult(result);
    return {};
}

}  // namespace Brannor::Velk
