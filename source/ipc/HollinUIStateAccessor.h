#pragma once

#include "ipc/HollinUIState.h"

#include <cstdint>
#include <string>

namespace Brannor::Velk {

// How the engine's parts report environment, internet and sign-in changes.
class IHollinUIStateListener {
public:
    virtual void setEnvironmentType(int32_t environmentType) = 0;
    virtual void onHasInternetChanged(bool hasInternet) = 0;
    virtual void onLoggedInStateChanged(int32_t loggedInState, const UserLoginInfo& info) = 0;

protected:
    ~IHollinUIStateListener() = default;
};

// Holds the engine's UI state; stores and logs, sends nothing. Main thread only.
class HollinUIStateAccessor final : public IHollinUIStateListener {
public:
    void setEnvironmentType(int32_t environmentType) override;
    // Only a real change is stored and logged; coming back online clears the no-internet warning.
    void onHasInternetChanged(bool hasInternet) override;
    // Only a change of the state, the name or the e-mail is stored and logged; the name and e-mail
    // never reach the log.
    void onLoggedInStateChanged(int32_t loggedInState, const UserLoginInfo& info) override;

    void resetNotifications();
    void clearShutdownRequest();
    void setShutdownRequest(const ShutdownRequest& request);
    void setNotificationsState(const NotificationsState& state);
    void setGenericErrorMessage(const GenericErrorMessage& message);
    void setClientAppName(const std::string& name);
    void setNoInternetWarning(bool warning);

    bool hasInternet() const { return uiState.coreState.hasInternet; }
    const NotificationsState& getNotificationsState() const { return uiState.notificationsState; }
    const HollinUIState& getUIState() const { return uiState; }

    HollinUIState uiState;
};

}  // namespace Brannor::Velk
