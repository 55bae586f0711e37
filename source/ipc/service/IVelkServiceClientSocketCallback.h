#pragma once

#include "foundation/ErrorCode.h"
#include "ipc/PayloadRecords.h"

#include <cstdint>
#include <string>

namespace Brannor::Velk {

// What the service's client sockets hand on: the connect endpoint to the connector, a session
// endpoint to its proxy. Not deleted through this interface.
class IVelkServiceClientSocketCallback {
public:
    // environmentType is preset to 2 and may be changed for the reply.
    virtual ErrorCode onConnect(const ClientConnectionData& data, std::int32_t& environmentType) = 0;
    virtual void onDisconnect(const DisconnectRequest& request) = 0;
    virtual void onPing(const std::string& sender) = 0;
    virtual void onDownloadAtrionContent(const AtrionContentRequest& request) = 0;
    virtual void onCheckUpdateAvailable(const VersionCheckRequest& request) = 0;
    virtual void onOpenQOR(const std::string& sender) = 0;
    virtual void onShowMinimumVersionWarning(const std::string& senderID) = 0;
    virtual void onGetServerEnvironmentType() = 0;

protected:
    ~IVelkServiceClientSocketCallback() = default;
};

// The protocol version kept with a client, as the codec context for its payloads.
class IProtocolVersionProvider {
public:
    virtual ProtocolVersion protocolVersionFor(const std::string& senderID) = 0;

protected:
    ~IProtocolVersionProvider() = default;
};

}  // namespace Brannor::Velk
