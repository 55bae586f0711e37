/*
 * Declares the proxy that holds one product client's session socket. The proxy is both the session
 * list's handle on that socket and the receiver of the socket's callbacks. Messages reach the
 * engine only while receive() is being called.
 */
#pragma once

#include "ipc/PayloadRecords.h"
#include "ipc/service/IVelkServiceClientSocketCallback.h"
#include "ipc/service/ProxyInterfaces.h"
#include "ipc/service/VelkServiceClientSocket.h"
#include "velkservice/IHollinClientService.h"

namespace Brannor::Velk {

// A product client inside the service: of its session traffic only "openQOR" does anything, and
// nothing is sent on its session.
class HollinSideClientIPCProxy final : public HoldsNothing<IHollinSideClientIPCProxy>,
                                       public IVelkServiceClientSocketCallback {
public:
    HollinSideClientIPCProxy(IHollinClientService& engine, const ClientConnectionData& data);

    ErrorCode open() override;
    ErrorCode receive() override;
    int receiveDescriptor() const override { return socket_.receiveDescriptor(); }
    // Lets the middleware close the socket while others still share ownership of this proxy.
    void closeEndpoint() override { socket_.close(); }
    int connectedPeers() const override { return socket_.connectedPeers(); }

    ErrorCode onConnect(const ClientConnectionData& data, std::int32_t& environmentType) override;
    void onDisconnect(const DisconnectRequest& request) override;
    void onPing(const std::string& sender) override;
    void onDownloadAtrionContent(const AtrionContentRequest& request) override;
    void onCheckUpdateAvailable(const VersionCheckRequest& request) override;
    void onOpenQOR(const std::string& sender) override;
    void onShowMinimumVersionWarning(const std::string& senderID) override;
    void onGetServerEnvironmentType() override;

private:
    // Held by reference, so the engine has to outlive this proxy, including any owner that keeps
    // it after the session has ended.
    IHollinClientService& engine_;
    // Initialised before data_, so the constructor must take the address from its parameter and
    // not from data_.
    VelkServiceClientSocket socket_;
    ClientConnectionData data_;
};

}  // namespace Brannor::Velk
