#pragma once

#include "foundation/ErrorCode.h"
#include "foundation/process/ILauncher.h"
#include "ipc/HollinUIState.h"

namespace Brannor::Velk {

// The service's calls on the desktop app. In the service a delegator turns each into a message on
// the desktop-app socket; the desktop app implements them as the handlers of those messages.
// Not deleted through this interface: every handle is made with its own type's deleter.
class IGuiClient {
public:
    virtual ErrorCode updateNotificationState(const NotificationsState& state) = 0;
    virtual ErrorCode launchDesktopAppViaProxy(const DesktopAppLaunchOptions& options) = 0;
    // Starts the desktop app, then waits (about 5 s at most) until the caller's flag turns true.
    virtual ErrorCode launchDesktopAppAndWait(const DesktopAppLaunchOptions& options, const bool& connected) = 0;
    virtual ErrorCode logoutResponse(const LogoutResponse& response) = 0;
    virtual ErrorCode loginInProgress() = 0;
    virtual ErrorCode loginStatusChanged(const HollinUIState& state) = 0;
    virtual ErrorCode internetStatus(bool internetConnected) = 0;
    virtual ErrorCode retryPendingConsumesResponse() = 0;
    virtual ErrorCode loginPressedResponse(bool loginPressedSuccess) = 0;
    // The answer when there is no internet connection: no payload.
    virtual ErrorCode loginPressedResponse() = 0;
    virtual ErrorCode protocolHandlerResponse(bool success) = 0;
    virtual ErrorCode connectResponse(const HollinUIState& state) = 0;

protected:
    ~IGuiClient() = default;
};

}  // namespace Brannor::Velk
