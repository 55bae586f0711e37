/*
 * Relays between the background service and the app's user interface. Messages from the service
 * arrive in the ErrorCode methods, which update a cached UI state and then notify the callback,
 * while user actions are forwarded to the service. Connect, login-status and logout messages
 * replace the whole cache; notification and connectivity messages only alter a cache that already
 * exists. Web pages bypass the service and open through a launcher made for each request.
 */
#include "GuiClient.h"

#include "AccountPages.h"
#include "foundation/process/Launcher.h"

#include <spdlog/spdlog.h>

namespace Brannor::Velk {

GuiClient::GuiClient(std::shared_ptr<IHollinGuiClientService> service, IGuiClientCallback& callback,
                     LauncherFactory launcherFactory)
    : callback_(callback), service_(std::move(service)), launcherFactory_(std::move(launcherFactory)) {
    // Replaces an empty factory here, since openUrl calls it without checking.
    if (!launcherFactory_) launcherFactory_ = [] { return std::make_unique<Launcher>(); };
}

GuiClient::~GuiClient() = default;

// Before a full state has been cached the update is dropped and the callback is not called.
ErrorCode GuiClient::updateNotificationState(const NotificationsState& state) {
    if (!cached_) return {};
    cached_->notificationsState = state;
    callback_.notificationsStateUpdated(cached_->notificationsState);
    return {};
}

ErrorCode GuiClient::launchDesktopAppViaProxy(const DesktopAppLaunchOptions&) { return {}; }

ErrorCode GuiClient::launchDesktopAppAndWait(const DesktopAppLaunchOptions&, const bool&) { return {}; }

// The cache is replaced before the callback runs, so a handler that calls back into this object
// meets the new state.
ErrorCode GuiClient::logoutResponse(const LogoutResponse& response) {
    cached_ = response.uiState;
    callback_.logoutResponse(response);
    return {};
}

ErrorCode GuiClient::loginInProgress() {
    callback_.loginInProgressReceived();
    return {};
}

ErrorCode GuiClient::loginStatusChanged(const HollinUIState& state) {
    cached_ = state;
    callback_.userLoginStatusChanged(state, true);
    return {};
}

// Going online also clears the no-internet warning, while going offline leaves that flag as it
// was. The callback runs even with nothing cached.
ErrorCode GuiClient::internetStatus(bool connected) {
    if (cached_) {
        cached_->coreState.hasInternet = connected;
        if (connected) cached_->notificationsState.nointernetwarning = false;
    }
    callback_.internetStatusChanged(connected);
    return {};
}

ErrorCode GuiClient::retryPendingConsumesResponse() {
    callback_.retryPendingConsumesResponse();
    return {};
}

ErrorCode GuiClient::loginPressedResponse(bool success) {
    callback_.loginPressedResponse(success);
    return {};
}

// Connectivity is reported first, so the callback hears of the lost connection before the failed
// login.
ErrorCode GuiClient::loginPressedResponse() {
    // The service is offline: no browser was opened, so the sign-in is over before it began.
    internetStatus(false);
    callback_.loginPressedResponse(false);
    return {};
}

ErrorCode GuiClient::protocolHandlerResponse(bool success) {
    callback_.protocolHandlerResponseReceived(success);
    return {};
}

ErrorCode GuiClient::connectResponse(const HollinUIState& state) {
    cached_ = state;
    callback_.hollinConnected(state);
    return {};
}

void GuiClient::login() {
    spdlog::info("Requesting login");
    service_->loginPressed();
}

void GuiClient::logout(bool value) {
    spdlog::info("Requesting logout");
    service_->logoutPressed(value);
}

void GuiClient::disconnect() {
    spdlog::info("Disconnecting GUI app from Hollin");
    service_->guiDisconnected();
}

void GuiClient::cancelInstallation() {
    spdlog::info("Cancel Installation");
    service_->cancelShutdownForInstallation();
}

void GuiClient::dismissWarning(std::int32_t kind) {
    spdlog::info("Flushing retry queue");
    service_->dismissWarning(kind);
}

// Changes the cache alone; neither the service nor the callback is told.
void GuiClient::resetNotifications() {
    spdlog::info("Resetting the cached notifications (warnings)");
    if (cached_) cached_->notificationsState = NotificationsState{};
}

void GuiClient::retryPendingConsumes() { service_->retryPendingConsumes(); }

void GuiClient::openAccountPage(std::int32_t environment) {
    const std::string url = accountPageUrl(environment);
    // Environment 3, for example, yields an empty address, so no launcher is created.
    if (!url.empty()) openUrl(url);
}

void GuiClient::openAccountCreationPage() { openUrl(accountCreationPageUrl()); }

void GuiClient::openUrl(const std::string& url) {
    std::unique_ptr<ILauncher> launcher = launcherFactory_();
    // A factory that returns null makes the request a silent no-op.
    if (launcher) launcher->openUrl(url);
}

}  // namespace Brannor::Velk
