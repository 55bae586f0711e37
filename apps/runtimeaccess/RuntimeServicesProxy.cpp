/*
 * Translates between the session's service interface and the socket link: calls go out through the
 * link, and messages coming back are parsed by type and passed to the client as typed results. The
 * return value of a send tells only how the sending went; the answer comes later through
 * onMessage, or onRequestsLost reports that none will.
 */
#include "RuntimeServicesProxy.h"

#include "ipc/PayloadRecords.h"

namespace BrannorRuntime {

using namespace Brannor::Velk;

// The link is the last member, so it is built after the client reference and the callback its
// messages use, and destroyed before them.
RuntimeServicesProxy::RuntimeServicesProxy(IRuntimeServiceClient& client,
                                           std::function<void(const std::string&)> requestsLost,
                                           ServiceLink::LauncherFactory launcherFactory)
    : client_(client), requestsLost_(std::move(requestsLost)), link_(kRuntimeClientType, this, std::move(launcherFactory)) {}

ErrorCode RuntimeServicesProxy::connect(const RuntimeClientSession& session) {
    // The service connection has to stand before the client data is sent; if it fails, connecting
    // is not attempted and its error is returned.
    if (ErrorCode result = link_.initialiseServiceConnection(session.senderID); result.failed()) return result;
    ClientConnectionData data;
    data.clientAppID = session.clientAppID;
    data.senderID = session.senderID;
    data.applicationName = session.applicationName;
    data.applicationVersion = session.applicationVersion;
    data.allowMultipleInstances = true;
    return link_.connect(std::move(data));
}

ErrorCode RuntimeServicesProxy::disconnect(const std::string& senderID) { return link_.disconnect(senderID); }

ErrorCode RuntimeServicesProxy::downloadAtrionContent(const AtrionContentRequest& request) {
    return link_.sendDownloadAtrionContent(request);
}

ErrorCode RuntimeServicesProxy::checkUpdateAvailable(const VersionCheckRequest& request) {
    return link_.sendCheckUpdateAvailable(request);
}

void RuntimeServicesProxy::onRequestsLost(const std::string& reason) {
    // Calling an empty std::function would throw, and the callback is optional.
    if (requestsLost_) requestsLost_(reason);
}

void RuntimeServicesProxy::onMessage(const IPCMessageData& message) {
    // A payload that does not parse, or another message type, is dropped without telling the
    // client, so the request concerned stays unanswered for now.
    if (message.messageType == "downloadAtrionContentResponse") {
        if (auto result = fromJson<AtrionContentDownloadResult>(message.payload, kCurrentProtocolVersion))
            (void)client_.onAtrionContentDownloadResult(*result);
    } else if (message.messageType == "checkUpdateAvailableResponse") {
        if (auto result = fromJson<VersionCheckResult>(message.payload, kCurrentProtocolVersion))
            (void)client_.onVersionCheckResult(*result);
    }
}

}  // namespace BrannorRuntime
