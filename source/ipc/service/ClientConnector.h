#pragma once

#include "ipc/service/IVelkServiceClientSocketCallback.h"
#include "ipc/service/VelkServiceClientReqRepSocket.h"
#include "runtime/IRuntimeService.h"
#include "velkservice/IHollinClientService.h"

#include <memory>

namespace Brannor::Velk {

class HollinSideMiddleware;

// Owns the connect endpoint "velk.service" and turns its requests into sessions and into calls on
// the engine and the content service.
class ClientConnector final : public IVelkServiceClientSocketCallback, public IProtocolVersionProvider {
public:
    ClientConnector(HollinSideMiddleware& sessions, IHollinClientService& engine,
                    BrannorRuntime::IRuntimeService& runtimeService);

    // A failure is logged by the socket layer; receive then does nothing.
    void open();
    ErrorCode receive();
    // -1 when the endpoint could not be opened.
    int receiveDescriptor() const;

    ErrorCode onConnect(const ClientConnectionData& data, std::int32_t& environmentType) override;
    void onDisconnect(const DisconnectRequest& request) override;
    void onPing(const std::string& sender) override;
    void onDownloadAtrionContent(const AtrionContentRequest& request) override;
    void onCheckUpdateAvailable(const VersionCheckRequest& request) override;
    void onOpenQOR(const std::string& sender) override;
    void onShowMinimumVersionWarning(const std::string& senderID) override;
    void onGetServerEnvironmentType() override;

    ProtocolVersion protocolVersionFor(const std::string& senderID) override;

private:
    ErrorCode connectSession(const ClientConnectionData& data, std::int32_t& environmentType);

    HollinSideMiddleware& sessions_;
    IHollinClientService& engine_;
    BrannorRuntime::IRuntimeService& runtimeService_;
    std::unique_ptr<VelkServiceClientReqRepSocket> endpoint_;
    bool opened_ = false;
};

// Whether a connect may have its session endpoint bound where it asks: only at an "ipc://" address
// that is the client's own senderID.
bool isAcceptableSessionAddress(const ClientConnectionData& data);

}  // namespace Brannor::Velk
