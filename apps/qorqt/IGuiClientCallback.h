#pragma once

#include "ipc/HollinUIState.h"

#include <string>

namespace Brannor::Velk {

// What the GUI client hands on to the mediator.
class IGuiClientCallback {
public:
    virtual ~IGuiClientCallback() = default;
    virtual void userLoginStatusChanged(const HollinUIState& state, bool showToast) = 0;
    // Named apart from the mediator's QML signal loginInProgress().
    virtual void loginInProgressReceived() = 0;
    virtual void logoutResponse(const LogoutResponse& response) = 0;
    virtual void notificationsStateUpdated(const NotificationsState& state) = 0;
    virtual void hollinUIStateReceived(const HollinUIState& state) = 0;
    virtual void hollinConnected(const HollinUIState& state) = 0;
    virtual void internetStatusChanged(bool connected) = 0;
    virtual void clientAppNameChanged(const std::string& name) = 0;
    virtual void retryPendingConsumesResponse() = 0;
    virtual void loginPressedResponse(const bool& success) = 0;
    virtual void protocolHandlerResponseReceived(bool success) = 0;
};

}  // namespace Brannor::Velk
