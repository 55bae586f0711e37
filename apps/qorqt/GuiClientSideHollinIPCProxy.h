#pragma once

#include "GuiIPCMessageTranslator.h"
#include "IGuiClientForwarder.h"
#include "IIPCThreadContext.h"
#include "client/keepalive/KeepAliveWorker.h"
#include "foundation/process/ILauncher.h"
#include "ipc/IPCSocket.h"
#include "ipc/service/IGuiClient.h"
#include "velkservice/IHollinGuiClientService.h"

#include <chrono>
#include <functional>
#include <memory>

namespace Brannor::Velk {

// How long the link set-up waits. Every wait handles the GUI thread's events.
struct ProxyTimings {
    std::chrono::milliseconds pingPhase{60000};
    std::chrono::milliseconds pingPause{200};
    std::chrono::milliseconds startCheckPause{100};
    // After a successful start, how long the service may take to come up.
    std::chrono::milliseconds startWaitLimit{30000};
    std::chrono::milliseconds keepAlivePeriod = kKeepAlivePeriod;
    // How often the app looks whether the service it is linked to still runs.
    std::chrono::milliseconds serviceCheckPeriod{250};
};

// The desktop app's side of the service: each request becomes one message on the IPC thread; it
// also sets the link up (service started, socket open, pings answered, "connect", keep-alive) and
// closes it.
class GuiClientSideHollinIPCProxy final : public IHollinGuiClientService, public IGuiClientForwarder {
public:
    using LauncherFactory = std::function<std::unique_ptr<ILauncher>()>;

    explicit GuiClientSideHollinIPCProxy(IIPCThreadContext& context, ProxyTimings timings = {},
                                         LauncherFactory launcherFactory = {});
    ~GuiClientSideHollinIPCProxy();
    GuiClientSideHollinIPCProxy(const GuiClientSideHollinIPCProxy&) = delete;
    GuiClientSideHollinIPCProxy& operator=(const GuiClientSideHollinIPCProxy&) = delete;

    ErrorCode setGuiClient(std::shared_ptr<IGuiClient> guiClient, bool isDummy) override;
    ErrorCode guiConnected() override;
    ErrorCode guiDisconnected() override;
    ErrorCode dismissWarning(std::int32_t kind) override;
    ErrorCode loginPressed() override;
    ErrorCode logoutPressed(bool value) override;
    ErrorCode retryPendingConsumes() override;
    ErrorCode cancelShutdownForInstallation() override;

    // mayStartService false: a service that does not run is an error, none is started (the app
    // connects again to a service that someone else started).
    ErrorCode connectToService(std::shared_ptr<IGuiClient> guiClient, bool mayStartService = true);
    ErrorCode close();

    void setPingAnswered() override { pingAnswered_ = true; }
    bool pingAnswered() const { return pingAnswered_; }

    ErrorCode forwardConnectResponse(const HollinUIState& state) override;
    ErrorCode forwardLoginStatusChanged(const HollinUIState& state) override;
    ErrorCode forwardLogoutResponse(const LogoutResponse& response) override;
    ErrorCode forwardLoginInProgress() override;
    ErrorCode forwardUpdateNotificationState(const NotificationsState& state) override;
    ErrorCode forwardInternetStatus(bool connected) override;
    ErrorCode forwardRetryPendingConsumesResponse() override;
    ErrorCode forwardLoginPressedResponse(bool success) override;
    ErrorCode forwardLoginPressedResponse() override;
    ErrorCode forwardProtocolHandlerResponse(bool success) override;

private:
    ErrorCode sendBuilt(const IPCMessageTypeAndPayload& message);
    ErrorCode ensureServiceRunning();
    ErrorCode openSocket();
    ErrorCode pingUntilAnswered(std::chrono::milliseconds timeout);
    // Pauses while handling the GUI thread's events.
    void pause(std::chrono::milliseconds duration);

    ProxyTimings timings_;
    LauncherFactory launcherFactory_;
    std::shared_ptr<IGuiClient> guiClient_;
    std::unique_ptr<IPCSocket> socket_;
    std::unique_ptr<KeepAliveWorker> keepAlive_;
    std::unique_ptr<GuiIPCMessageTranslator> translator_;
    std::shared_ptr<ILauncher> launcher_;
    bool pingAnswered_ = false;
    IIPCThreadContext& context_;
};

}  // namespace Brannor::Velk
