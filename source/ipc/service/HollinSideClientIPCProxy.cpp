/*
 * Connects one product client's session socket to the engine: the socket delivers its callbacks
 * here, and only the request to open the desktop app is passed on.
 */
#include "ipc/service/HollinSideClientIPCProxy.h"

namespace Brannor::Velk {

// The socket takes the address and protocol version that the client named in its connect.
HollinSideClientIPCProxy::HollinSideClientIPCProxy(IHollinClientService& engine, const ClientConnectionData& data)
    : engine_(engine), socket_(*this, data.IPCSocketAddress, data.protocolVersion), data_(data) {}

ErrorCode HollinSideClientIPCProxy::open() { return socket_.open(); }
ErrorCode HollinSideClientIPCProxy::receive() { return socket_.receive(); }

// Reports success without creating anything; sessions are created through ClientConnector.
ErrorCode HollinSideClientIPCProxy::onConnect(const ClientConnectionData&, std::int32_t&) { return {}; }
void HollinSideClientIPCProxy::onDisconnect(const DisconnectRequest&) {}
void HollinSideClientIPCProxy::onPing(const std::string&) {}
void HollinSideClientIPCProxy::onDownloadAtrionContent(const AtrionContentRequest&) {}
void HollinSideClientIPCProxy::onCheckUpdateAvailable(const VersionCheckRequest&) {}
void HollinSideClientIPCProxy::onOpenQOR(const std::string&) { engine_.openDesktopApp(); }
void HollinSideClientIPCProxy::onShowMinimumVersionWarning(const std::string&) {}
void HollinSideClientIPCProxy::onGetServerEnvironmentType() {}

}  // namespace Brannor::Velk
