#pragma once

#include "foundation/ErrorCode.h"
#include "ipc/HollinUIState.h"

namespace Brannor::Velk {

// What the message translator reaches through the service proxy: the GUI client's handlers of the
// service's messages, and the record of a ping answer. Not deleted through this interface.
class IGuiClientForwarder {
public:
    virtual void setPingAnswered() = 0;
    virtual ErrorCode forwardConnectResponse(const HollinUIState& state) = 0;
    virtual ErrorCode forwardLoginStatusChanged(const HollinUIState& state) = 0;
    virtual ErrorCode forwardLogoutResponse(const LogoutResponse& response) = 0;
    virtual ErrorCode forwardLoginInProgress() = 0;
    virtual ErrorCode forwardUpdateNotificationState(const NotificationsState& state) = 0;
    virtual ErrorCode forwardInternetStatus(bool connected) = 0;
    virtual ErrorCode forwardRetryPendingConsumesResponse() = 0;
    virtual ErrorCode forwardLoginPressedResponse(bool success) = 0;
    // The answer without payload: the service found no internet connection at the click.
    virtual ErrorCode forwardLoginPressedResponse() = 0;
    // Success without calling anything while no GUI client is held.
    virtual ErrorCode forwardProtocolHandlerResponse(bool success) = 0;

protected:
    ~IGuiClientForwarder() = default;
};

}  // namespace Brannor::Velk
