/*
 * Turns the requests that arrive at the service's connect endpoint into sessions and into calls on
 * the engine or the runtime service. receive() drives the endpoint socket, which calls back into
 * the on... methods. A connect passes the address check, then clears earlier sessions, then needs
 * room in the session list, and only after its session endpoint is open does the engine or runtime
 * service learn of the client. The sessions themselves are kept by HollinSideMiddleware. open()
 * has to succeed before receive() does any work.
 */
#include "ipc/service/ClientConnector.h"

#include "foundation/IPlatformSupport.h"
#include "foundation/LogText.h"
#include "foundation/VelkErrorCategory.h"
#include "ipc/IPCAddress.h"
#include "ipc/service/HollinSideMiddleware.h"

#include <spdlog/spdlog.h>

namespace Brannor::Velk {

// Whether a client's session address would land on the socket file of one of the service's own
// endpoints (binding there would take the endpoint over; different names can map to one file).
bool collidesWithServiceEndpoint(const std::string& address) {
    // Mapped paths are compared instead of the address texts, since two different texts can lead
    // to the same file.
    std::string folder;
    if (getPlatformSupport().getRuntimeFolder(folder).failed()) return false;  // the bind fails anyway
    std::string mapped;
    if (mapIPCAddressToSocketPath(address, folder, mapped) != 0) return false;
    for (const std::string& own : {serviceAddress(), guiServiceAddress(), updateHelperAddress(), redirectAddress()}) {
        std::string ownMapped;
        if (mapIPCAddressToSocketPath(own, folder, ownMapped) == 0 && ownMapped == mapped) return true;
    }
    return false;
}

bool isAcceptableSessionAddress(const ClientConnectionData& data) {
    constexpr std::string_view prefix = "ipc://";
    const std::string& address = data.IPCSocketAddress;
    return address.size() > prefix.size() && address.compare(0, prefix.size(), prefix) == 0 &&
           address == data.senderID && !collidesWithServiceEndpoint(address);
}

// The endpoint gets this object twice, as the receiver of its callbacks and as the source of each
// sender's protocol version. It is not opened here.
ClientConnector::ClientConnector(HollinSideMiddleware& sessions, IHollinClientService& engine,
                                 BrannorRuntime::IRuntimeService& runtimeService)
    : sessions_(sessions),
      engine_(engine),
      runtimeService_(runtimeService),
      endpoint_(std::make_unique<VelkServiceClientReqRepSocket>(*this, *this)) {}

void ClientConnector::open() {
    if (endpoint_) opened_ = !endpoint_->open().failed();
}

ErrorCode ClientConnector::receive() {
    // An endpoint that could not be opened would fail every pass with the same logged error.
    if (!endpoint_ || !opened_) return {};
    return endpoint_->receive();
}

// Follows the same condition as receive(), so a caller does not wait on an endpoint that receive()
// would skip.
int ClientConnector::receiveDescriptor() const {
    return endpoint_ && opened_ ? endpoint_->receiveDescriptor() : -1;
}

ErrorCode ClientConnector::onConnect(const ClientConnectionData& data, std::int32_t& environmentType) {
    spdlog::info("Client connected: {} [{}]", textForLog(data.clientAppID), textForLog(data.senderID));
    if (!isAcceptableSessionAddress(data)) {
        spdlog::warn("Refusing connect: session address {} is not the client's own ipc address {}",
                     textForLog(data.IPCSocketAddress), textForLog(data.senderID));
        return makeVelkCode(VelkIpcFailure);
    }
    // A refused connect can still have ended older sessions. With one session before and none
    // after, 0 < 1 starts the idle delay; otherwise nothing would, since ending a session does not
    // arm it.
    const std::size_t sessionsBefore = sessions_.sessionCount();
    const ErrorCode result = connectSession(data, environmentType);
    // The sessions this connect replaced may have been the last ones.
    if (result.failed() && sessions_.sessionCount() < sessionsBefore) sessions_.armIdleExit();
    return result;
}

// Earlier sessions go first, because they may hold the address that the new endpoint is to bind
// and they take up places that makeRoomForSession counts. environmentType is written for a product
// client only.
ErrorCode ClientConnector::connectSession(const ClientConnectionData& data, std::int32_t& environmentType) {
    sessions_.replacePreviousSession(data);
    sessions_.closeSessionsOfSender(data.senderID);
    if (!sessions_.makeRoomForSession()) {
        spdlog::warn("Refusing connect of {} [{}]: no room for another session ({} sessions open)",
                     textForLog(data.clientAppID), textForLog(data.senderID), sessions_.sessionCount());
        return makeVelkCode(VelkIpcFailure);
    }
    if (data.clientType == kProductClientType) {
        ClientInfo info;
        // connectClient opens the endpoint and fills in info. On failure the engine has not heard
        // of the client, so there is nothing to undo there.
        if (ErrorCode result = sessions_.connectClient(data, info); result.failed()) return result;
        engine_.connect(info);
        environmentType = engine_.getServerEnvironmentType();
    } else if (data.clientType == kRuntimeClientType) {
        BrannorRuntime::RuntimeClientSession session;
        if (ErrorCode result = sessions_.connectClient(data, session); result.failed()) return result;
        runtimeService_.connect(session);
    }
    return {};
}

// The engine or runtime service is told before the session is removed, the order that endSession
// keeps too. disconnectClient then arms the idle exit if nobody is left.
void ClientConnector::onDisconnect(const DisconnectRequest& request) {
    spdlog::info("Client disconnect received: {}", textForLog(request.senderID));
    if (request.clientType == kProductClientType)
        engine_.disconnect(request.senderID);
    else if (request.clientType == kRuntimeClientType)
        runtimeService_.disconnect(request.senderID);
    sessions_.disconnectClient(request);
}

void ClientConnector::onPing(const std::string& sender) { sessions_.markClientAlive(sender); }
// Requests of this kind have no effect at the connect endpoint; the override is there because the
// callback interface requires it.
void ClientConnector::onDownloadAtrionContent(const AtrionContentRequest&) {}
void ClientConnector::onCheckUpdateAvailable(const VersionCheckRequest&) {}
void ClientConnector::onOpenQOR(const std::string&) {}

void ClientConnector::onShowMinimumVersionWarning(const std::string& senderID) {
    engine_.showMinimumVersionWarning(senderID);
}

// Nothing to do here: a product client's environment type is handed back through the out parameter
// of onConnect.
void ClientConnector::onGetServerEnvironmentType() {}

// Only product sessions are searched; for another sender the middleware answers with version 0.1.
ProtocolVersion ClientConnector::protocolVersionFor(const std::string& senderID) {
    return sessions_.protocolVersionFor(senderID);
}

}  // namespace Brannor::Velk
