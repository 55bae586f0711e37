/*
 * Adapts the client service interface to a ServiceLink: product calls go down through link_, and
 * onMessage() feeds a message into the same link. The link is built without an owner, so messages
 * it does not handle itself and notices of lost requests go no further.
 */
#pragma once

#include "client/connection/IClientSocketCallback.h"
#include "client/connection/IHollinClientServiceProxy.h"
#include "client/connection/ServiceLink.h"

#include <string>

namespace Brannor::Velk {

// The client access library's connection to the service (client type 0).
class ClientSideHollinIPCProxy final : public ClientSide::IHollinClientService, public IClientSocketCallback {
public:
    explicit ClientSideHollinIPCProxy(bool allowMultipleInstances, ServiceLink::LauncherFactory launcherFactory = {});

    // "ipc://" + text: the address of a sender ID.
    static std::string addressOf(const std::string& text);

    // Until this has created the request socket, connect() returns an empty ErrorCode and sends
    // nothing.
    ErrorCode initialiseServiceConnection(const std::string& senderID);

    ErrorCode connect(const ClientConnectionData& data) override;
    ErrorCode disconnect(const std::string& senderID) override;
    ErrorCode openDesktopApp() override;
    ErrorCode showMinimumVersionWarning(const std::string& senderID) override;
    std::int32_t getServerEnvironmentType() override { return link_.getServerEnvironmentType(); }

    void onMessage(const IPCMessageData& message) override { link_.onMessage(message); }

    const ServiceLink& link() const { return link_; }
    ServiceLink& link() { return link_; }

private:
    bool allowMultipleInstances_;
    ServiceLink link_;
};

}  // namespace Brannor::Velk
