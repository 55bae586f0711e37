/*
 * Declares the service's single proxy for the desktop app, which joins the app's socket with the
 * launcher. The middleware drives it: it receives and flushes in each pass, keeps the link
 * maintained and asks for the next time at which something is due. Calls from the engine come in
 * through a delegator that shares ownership of it.
 */
#pragma once

#include "foundation/ITimestampProvider.h"
#include "foundation/process/ILauncher.h"
#include "ipc/service/ProxyInterfaces.h"
#include "ipc/service/VelkServiceGuiSocket.h"

namespace Brannor::Velk {

class HollinSideMiddleware;

// The longest wait of launchDesktopAppAndWait for the started app's "connect", in whole seconds.
inline constexpr std::int64_t kDesktopAppConnectWaitSeconds = 5;

// The desktop app inside the service: pushes go out on the desktop-app socket, launches go
// through the launcher.
class HollinSideGuiIPCProxy final : public IHollinSideGuiClientIPCProxy {
public:
    // The references are kept beyond the constructor, so the launcher and the clock must outlive
    // the proxy.
    HollinSideGuiIPCProxy(HollinSideMiddleware& sessions, IHollinGuiClientService& engine, ILauncher& launcher,
                          ITimestampProvider& clock);

    ErrorCode updateNotificationState(const NotificationsState& state) override;
    ErrorCode launchDesktopAppViaProxy(const DesktopAppLaunchOptions& options) override;
    ErrorCode launchDesktopAppAndWait(const DesktopAppLaunchOptions& options, const bool& connected) override;
    ErrorCode logoutResponse(const LogoutResponse& response) override;
    ErrorCode loginInProgress() override;
    ErrorCode loginStatusChanged(const HollinUIState& state) override;
    ErrorCode internetStatus(bool internetConnected) override;
    ErrorCode retryPendingConsumesResponse() override;
    ErrorCode loginPressedResponse(bool loginPressedSuccess) override;
    ErrorCode loginPressedResponse() override;
    ErrorCode protocolHandlerResponse(bool success) override;
    ErrorCode connectResponse(const HollinUIState& state) override;
    ErrorCode open() override;
    ErrorCode receive() override;
    int receiveDescriptor() const override { return socket_.receiveDescriptor(); }
    // Used by the middleware when the app has been silent for too long, so that the socket's own
    // idea of the connection changes too.
    void markPeerGone() override { socket_.takeSilentAppForGone(); }
    int connectedPeers() const override { return socket_.connectedPeers(); }
    // now is the middleware's monotonic time in nanoseconds, not a value of clock_, which counts
    // seconds.
    void maintainLink(std::int64_t now) override { socket_.maintainLink(now); }
    std::optional<std::int64_t> nextLinkCheck() const override { return socket_.nextLinkCheck(); }
    void flush() override { socket_.flush(); }
    // The middleware takes a negative value to mean that there is no send to wait for.
    int heldSendDescriptor() const override { return socket_.heldSendDescriptor(); }
    std::optional<std::chrono::steady_clock::time_point> heldExpiry() const override { return socket_.heldExpiry(); }

private:
    ILauncher& launcher_;
    // Times only the wait for a started app.
    ITimestampProvider& clock_;
    VelkServiceGuiSocket socket_;
};

}  // namespace Brannor::Velk
