/*
 * Carries the engine's pushes to the desktop app over one socket and starts the app through the
 * launcher. Most methods hand their call straight to the socket and return its result. The
 * exception is launchDesktopAppAndWait, which runs a receive loop of its own until the app has
 * connected or the time is up.
 */
#include "ipc/service/HollinSideGuiIPCProxy.h"

#include "ipc/PollDescriptors.h"
#include "ipc/SleepForMilliseconds.h"

namespace Brannor::Velk {

HollinSideGuiIPCProxy::HollinSideGuiIPCProxy(HollinSideMiddleware& sessions, IHollinGuiClientService& engine,
                                             ILauncher& launcher, ITimestampProvider& clock)
    : launcher_(launcher), clock_(clock), socket_(sessions, engine) {}

ErrorCode HollinSideGuiIPCProxy::launchDesktopAppViaProxy(const DesktopAppLaunchOptions& options) {
    return launcher_.startDesktopApp(options);
}

// The flag is a reference because it changes during the loop; a copy would keep its first value
// and use up the whole wait. A time-out still returns the launch's success, so the caller has to
// look at the flag.
ErrorCode HollinSideGuiIPCProxy::launchDesktopAppAndWait(const DesktopAppLaunchOptions& options,
                                                         const bool& connected) {
    ErrorCode result = launcher_.startDesktopApp(options);
    if (result.failed()) return result;
    // The app's "connect" is handled inside receive(); the engine's guiConnected sets the flag.
    const std::int64_t start = clock_.now();
    // The clock counts whole seconds: a start at 100 ends the loop once it reads 105, which is
    // between four and five seconds of real time plus the pass under way.
    while (!connected && clock_.now() < start + kDesktopAppConnectWaitSeconds) {
        waitForReadable({socket_.receiveDescriptor()}, kDefaultReceiveTimeoutMs);
        // The result is dropped on purpose of the loop: one failed receive does not end the wait.
        socket_.receive();
        // Keeps the loop from spinning when the wait before it returns at once.
        sleepForMilliseconds(10);
    }
    return result;
}

ErrorCode HollinSideGuiIPCProxy::updateNotificationState(const NotificationsState& state) {
    return socket_.updateNotificationState(state);
}
ErrorCode HollinSideGuiIPCProxy::logoutResponse(const LogoutResponse& response) {
    return socket_.logoutResponse(response);
}
ErrorCode HollinSideGuiIPCProxy::loginInProgress() { return socket_.loginInProgress(); }
ErrorCode HollinSideGuiIPCProxy::loginStatusChanged(const HollinUIState& state) {
    return socket_.loginStatusChanged(state);
}
ErrorCode HollinSideGuiIPCProxy::internetStatus(bool internetConnected) {
    return socket_.internetStatus(internetConnected);
}
ErrorCode HollinSideGuiIPCProxy::retryPendingConsumesResponse() { return socket_.retryPendingConsumesResponse(); }
ErrorCode HollinSideGuiIPCProxy::loginPressedResponse(bool loginPressedSuccess) {
    return socket_.loginPressedResponse(loginPressedSuccess);
}
ErrorCode HollinSideGuiIPCProxy::loginPressedResponse() { return socket_.loginPressedResponse(); }
ErrorCode HollinSideGuiIPCProxy::protocolHandlerResponse(bool success) {
    return socket_.protocolHandlerResponse(success);
}
ErrorCode HollinSideGuiIPCProxy::connectResponse(const HollinUIState& state) { return socket_.connectResponse(state); }
ErrorCode HollinSideGuiIPCProxy::open() { return socket_.open(); }
ErrorCode HollinSideGuiIPCProxy::receive() { return socket_.receive(); }

}  // namespace Brannor::Velk
