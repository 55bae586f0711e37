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
    void flush() override;
    int heldSendDescriptor() const override { return gone_ ? -1 : socket_.heldSendDescriptor(); }
    std::optional<std::chrono::steady_clock::time_point> heldExpiry() const override {
        return gone_ ? std::nullopt : socket_.heldExpiry();
    }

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
    // A send that fails (its held results past their bounds, or the socket's own error) marks the
    // client gone: it does not read or has left. Its held results are dropped with one line and its
    // endpoint is closed at once.
    ErrorCode deliver(ErrorCode result);
    void takeForGone();

    BrannorRuntime::IRuntimeService& runtimeService_;
    VelkServiceClientSocket socket_;
    ClientConnectionData data_;
    bool gone_ = false;
};

}  // namespace Brannor::Velk
