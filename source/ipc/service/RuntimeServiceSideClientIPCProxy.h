#pragma once

#include "ipc/PayloadRecords.h"
#include "ipc/service/IVelkServiceClientSocketCallback.h"
#include "ipc/service/ProxyInterfaces.h"
#include "ipc/service/VelkServiceClientSocket.h"
#include "runtime/IRuntimeService.h"

namespace Brannor::Velk {

// A runtime client inside the service: hands its content and version-check requests to the
// content service and sends the results back on its session endpoint.
class RuntimeServiceSideClientIPCProxy final : public IRuntimeServiceSideClientIPCProxy,
                                               public IVelkServiceClientSocketCallback {
public:
    RuntimeServiceSideClientIPCProxy(BrannorRuntime::IRuntimeService& runtimeService, const ClientConnectionData& data);

    ErrorCode sendAtrionContentDownloadResult(const AtrionContentDownloadResult& result) override;
    ErrorCode sendVersionCheckResult(const VersionCheckResult& result) override;
    ErrorCode open() override;
    ErrorCode receive() override;
    int receiveDescriptor() const override { return socket_.receiveDescriptor(); }
    // Later results are dropped without a try.
    void closeEndpoint() override {
        socket_.close();
        gone_ = true;
    }
    int connectedPeers() const override { return socket_.connectedPeers(); }
    bool isGone() const override { return gone_; }

    ErrorCode onConnect(const ClientConnectionData& data, std::int32_t& environmentType) override;
    void onDisconnect(const DisconnectRequest& request) override;
    void onPing(const std::string& sender) override;
    // Requests are answered on this session whatever senderID they name.
    void onDownloadAtrionContent(const AtrionContentRequest& request) override;
    void onCheckUpdateAvailable(const VersionCheckRequest& request) override;
    void onOpenQOR(const std::string& sender) override;
    void onShowMinimumVersionWarning(const std::string& senderID) override;
    void onGetServerEnvironmentType() override;

private:
    // A result that the client does not take at once marks it gone: it has left or does not read,
    // and its endpoint is closed at once.
    ErrorCode deliver(ErrorCode result);

    BrannorRuntime::IRuntimeService& runtimeService_;
    VelkServiceClientSocket socket_;
    ClientConnectionData data_;
    bool gone_ = false;
};

}  // namespace Brannor::Velk
