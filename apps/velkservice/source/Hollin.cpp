/*
 * Keeps the engine's record of connected clients and UI notifications, and answers whether the
 * process may end. Connecting and disconnecting change the client map together with its
 * hasProductClients flag, which canTerminate reads later. While an update request is pending, both
 * also refresh the shutdown request, so it follows the current clients.
 */
#include "Hollin.h"

#include "account/IOAuthController.h"
#include "account/ITransfer.h"
#include "foundation/LogText.h"
#include "foundation/VelkErrorCategory.h"

#include <spdlog/spdlog.h>

namespace Brannor::Velk {

Hollin::Hollin(IHollinServiceProvider& provider, IVelkServiceApp& app) : app_(app), provider_(provider) {}

Hollin::~Hollin() {
    // A start that failed before the settings were read must not replace the user's file.
    if (settingsLoaded_) saveSettings();
    provider_.getTransfer().cleanupTransfer();
}

void Hollin::setExitNowCallback(std::function<void()> exitNow) { exitNow_ = std::move(exitNow); }

void Hollin::updateUiStateAndShow(const NotificationsState& notifications) {
    uiState_.setNotificationsState(notifications);
    pushUiStateOrLaunchDesktopApp(notifications);
}

// Without a controller, as before the provider's setup, the answer is false.
bool Hollin::retrieveAndValidateAccessToken() {
    IOAuthController* controller = oauth();
    return controller && controller->hasValidAccessToken();
}

ErrorCode Hollin::connect(const ClientInfo& info) {
    spdlog::info("Client added: {} [{}]", textForLog(info.clientAppID), textForLog(info.senderID));
    runtimeState_.hasProductClients = true;
    runtimeState_.clients[info.senderID] = info;
    if (updateRequestPending_) refreshShutdownRequest();
    return {};
}

ErrorCode Hollin::disconnect(const std::string& senderID) {
    spdlog::info("Removing client {}", textForLog(senderID));
    const auto entry = runtimeState_.clients.find(senderID);
    if (entry == runtimeState_.clients.end()) {
        spdlog::warn("Can't find session for client {}", textForLog(senderID));
        return {};
    }
    runtimeState_.clients.erase(entry);
    // Recomputed from the map, since other clients may remain: with two connected, removing one
    // leaves the flag true.
    runtimeState_.hasProductClients = !runtimeState_.clients.empty();
    if (updateRequestPending_) refreshShutdownRequest();
    spdlog::info("Client successfully removed");
    return {};
}

ErrorCode Hollin::openDesktopApp() {
    launchDesktopApp();
    return {};
}

ErrorCode Hollin::showMinimumVersionWarning(const std::string& senderID) {
    const auto entry = runtimeState_.clients.find(senderID);
    // An unknown ID leaves before the UI state is touched.
    if (entry == runtimeState_.clients.end()) return makeVelkCode(VelkErrorStartingQorvane);
    uiState_.setClientAppName(entry->second.applicationName);
    // Works on a copy of the current notifications, so setting this one flag keeps the others as
    // they are.
    NotificationsState notifications = uiState_.getNotificationsState();
    notifications.showMinimumVersionWarning = true;
    uiState_.setNotificationsState(notifications);
    return pushUiStateOrLaunchDesktopApp(uiState_.getNotificationsState());
}

// With the default settings this is 300 seconds once a browser sign-in has started, otherwise 10.
std::int32_t Hollin::getExitDelaySeconds() const {
    return browserSignInStarted_ ? settings_.keepAliveAfterBrowserLoginSeconds : settings_.exitPeriodKeepAlive;
}

// The pending update request is advanced before the checks, so it moves on even while clients or
// the desktop app keep the service running. After that, a pending launch, a product client, the
// desktop app or an unfinished token refresh each prevents the exit. A missing controller does
// not, as it has no refresh to wait for.
bool Hollin::canTerminate(const std::function<void()>& doneAction) {
    if (updateRequestPending_) advanceShutdownRequest(doneAction);
    endOverdueLaunch();
    if (launchPending_) return false;
    if (runtimeState_.hasProductClients || runtimeState_.isGuiConnected) return false;
    IOAuthController* controller = oauth();
    return !controller || controller->isAsyncTokenRefreshDone();
}

bool Hollin::hasBackgroundWork() {
    IOAuthController* controller = oauth();
    if (controller && !controller->isAsyncTokenRefreshDone()) return true;
    // A pending update request counts only while module_ is not empty; changed tokens count by
    // themselves.
    return tokensChanged_.load() || (updateRequestPending_ && !module_.empty());
}

}  // namespace Brannor::Velk
