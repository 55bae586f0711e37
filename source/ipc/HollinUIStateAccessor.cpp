/*
 * Applies reports of environment, internet and sign-in changes, and requests to set or clear
 * notifications, to one HollinUIState record held in memory. The internet and sign-in reports are
 * compared with the stored values first and return early when nothing differs, while the other
 * setters overwrite without a check. Callers see a change through the getters, since nothing here
 * announces it.
 */
#include "ipc/HollinUIStateAccessor.h"

#include <spdlog/spdlog.h>

namespace Brannor::Velk {

void HollinUIStateAccessor::setEnvironmentType(int32_t environmentType) {
    uiState.coreState.environmentType = environmentType;
}

// The record starts with hasInternet true, so a first report of true does nothing. Losing the
// connection raises no warning here; that takes a separate setNoInternetWarning(true).
void HollinUIStateAccessor::onHasInternetChanged(bool hasInternet) {
    CoreState& core = uiState.coreState;
    if (hasInternet == core.hasInternet) return;
    spdlog::info("UIStateAccessor - has internet changed: {}", hasInternet);
    core.hasInternet = hasInternet;
    if (hasInternet && uiState.notificationsState.nointernetwarning) {
        spdlog::info("UIStateAccessor - now has internet so resetting noInternet warning");
        uiState.notificationsState.nointernetwarning = false;
    }
}

void HollinUIStateAccessor::onLoggedInStateChanged(int32_t loggedInState, const UserLoginInfo& info) {
    CoreState& core = uiState.coreState;
    if (loggedInState == core.loggedInState) {
        // Another user signed in, or a refresh brought a new name: the state alone stays.
        if (info == core.userLoginInfo) return;
        spdlog::info("UIStateAccessor - user changed. Name set: {}, email set: {}", !info.username.empty(),
                     !info.email.empty());
    } else {
        spdlog::info("UIStateAccessor - loggedInState changed: {}. Name set: {}, email set: {}",
                     loggedInStateName(loggedInState), !info.username.empty(), !info.email.empty());
    }
    core.loggedInState = loggedInState;
    core.userLoginInfo.username = info.username;
    core.userLoginInfo.email = info.email;
}

// Drops the error text, the shutdown request and the three warning flags together; coreState, with
// its clientAppName, stays.
void HollinUIStateAccessor::resetNotifications() {
    uiState.notificationsState = NotificationsState{};
}

// Flag and request are reset as a pair, so no old title or process list stays behind a lowered
// flag.
void HollinUIStateAccessor::clearShutdownRequest() {
    uiState.notificationsState.shutdownWarning = false;
    uiState.notificationsState.shutdownMessage = ShutdownRequest{};
}

void HollinUIStateAccessor::setShutdownRequest(const ShutdownRequest& request) {
    uiState.notificationsState.shutdownWarning = true;
    uiState.notificationsState.shutdownMessage = request;
}

void HollinUIStateAccessor::setNotificationsState(const NotificationsState& state) {
    uiState.notificationsState = state;
}

// Fills the optional even for an empty text, which still counts as an error; in this class only
// resetNotifications or setNotificationsState can empty it again.
void HollinUIStateAccessor::setGenericErrorMessage(const GenericErrorMessage& message) {
    uiState.notificationsState.genericErrorMessage = message;
}

void HollinUIStateAccessor::setClientAppName(const std::string& name) {
    uiState.coreState.clientAppName = name;
}

void HollinUIStateAccessor::setNoInternetWarning(bool warning) {
    uiState.notificationsState.nointernetwarning = warning;
}

}  // namespace Brannor::Velk
