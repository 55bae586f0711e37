// How the mediator turns the service's UI state into properties, texts and page requests.
#include "VelkServiceMediator.h"

#include "MediatorTexts.h"

#include <spdlog/spdlog.h>

namespace Brannor::Velk {

namespace {

std::string environmentName(int environment) {
    switch (environment) {
        case 0: return "development";
        case 1: return "staging";
        case 2: return "production";
        default: return {};
    }
}

// Only state 1 counts as signed in; name and email are taken over whatever the state is.
UserLoginStatus loginStatusOf(const HollinUIState& state) {
    return {state.coreState.loggedInState == 1, state.coreState.userLoginInfo.username,
            state.coreState.userLoginInfo.email};
}

bool anyWarning(const NotificationsState& n) {
    return n.nointernetwarning || n.showMinimumVersionWarning || n.shutdownWarning;
}

}  // namespace

// Applies the full state that comes with the answer to "connect". The core state is stored first,
// since later steps read it from uiState_, and connectAnswered is emitted last, so that URIs
// waiting for it go out when everything is in place.
void VelkServiceMediator::hollinConnected(const HollinUIState& state) {
    spdlog::info("======== Mediator: hollinConnected. Using {} environment", environmentName(state.coreState.environmentType));
    emit connectedToHollin();
    applyCoreState(state);
    if (state.coreState.environmentType != environment_) {
        // Set before the signal, because versionNumber() builds its suffix from it: a change from
        // 2 to 1 announces a version ending in -staging.
        environment_ = state.coreState.environmentType;
        services_.storage().init(environment_);
        emit versionNumberChanged(versionNumber());
    }
    spdlog::info("{}", notificationsStateToText(state.notificationsState));
    // A sign-in that already stood when the link came up brings no toast.
    userLoginStatusChanged(state, false);
    internetStatusChanged(state.coreState.hasInternet);
    setPendingScreenPropertiesForNotificationState();
    if (anyWarning(state.notificationsState)) {
        spdlog::info("Mediator: emitting notificationPropertiesChanged()");
        emit notificationPropertiesChanged();
    }
    spdlog::info("======== Mediator: hollinConnected finished.");
    if (awaitingConnectAnswer_) {
        // Cleared before the signal, so that its handlers find the wait already over.
        awaitingConnectAnswer_ = false;
        emit connectAnswered();
    }
}

void VelkServiceMediator::applyCoreState(const HollinUIState& state) {
    // The old value is compared before it is overwritten; the other way round a change would go
    // unannounced.
    if (state.coreState.hasInternet != uiState_.coreState.hasInternet) internetStatusChanged(state.coreState.hasInternet);
    uiState_ = state;
}

void VelkServiceMediator::userLoginStatusChanged(const HollinUIState& state, bool showToast) {
    const UserLoginStatus status = loginStatusOf(state);
    spdlog::info("Mediator: User login status changed: {}", status.loggedIn);
    if (status.loggedIn && showToast) showMediatorToast(tr("Login successful"), tr("You can now close the browser window"));
    updatePropertiesForUserLoginStatus(state, status);
    // A sign-in state from the service ends any sign-in in progress: the window may close again.
    setCanQuit(true);
}

void VelkServiceMediator::updatePropertiesForUserLoginStatus(const HollinUIState& state, const UserLoginStatus& status) {
    spdlog::info("Mediator: Update properties for user login status: {}", status.loggedIn);
    // The three login fields are set before the first signal, since username() and email() also
    // depend on loggedIn_.
    loggedIn_ = status.loggedIn;
    username_ = status.username;
    email_ = status.email;
    uiState_.coreState = state.coreState;
    if (loggingIn_) {
        loggingIn_ = false;
        emit loggingInChanged(false);
    }
    // Uses the stored notifications, as only the core state was replaced above. While signed out,
    // this step requests no page.
    if (loggedIn_) setPendingNoInternetPageRequest(uiState_.notificationsState.nointernetwarning);
    emit usernameChanged(username());
    emit emailChanged(email());
    emit loggedInChanged(loggedIn_);
    emit loggedInStateChanged(state.coreState.loggedInState == 1 ? LoggedInStateQML::LoggedIn : LoggedInStateQML::Initial);
}

void VelkServiceMediator::notificationsStateUpdated(const NotificationsState& state) {
    spdlog::info("Mediator: Notifications state updated. Setting pending page request properties and notifying state change");
    spdlog::info("{}", notificationsStateToText(state));
    uiState_.notificationsState = state;
    setPendingScreenPropertiesForNotificationState();
    spdlog::info("Mediator: emitting notificationPropertiesChanged()");
    emit notificationPropertiesChanged();
}

// Raises one page request by rank: minimum version, then shutdown, then no internet. With all
// three warnings set, just the first is raised; with none, false goes to the no-internet request.
void VelkServiceMediator::setPendingScreenPropertiesForNotificationState() {
    spdlog::info("Mediator: setPendingScreenPropertiesForNotificationState()");
    const NotificationsState& n = uiState_.notificationsState;
    if (n.showMinimumVersionWarning) {
        const QString appName = QString::fromStdString(uiState_.coreState.clientAppName);
        if (appName != minimumVersionWarningAppName_) {
            minimumVersionWarningAppName_ = appName;
            emit minimumVersionWarningAppNameChanged(appName);
        }
        setPendingMinimumVersionWarning(true);
    } else if (n.shutdownWarning) {
        spdlog::info("Mediator: running in shutdownRequestForVelkUpdate mode");
        // A copy, so that handlers of the signals that follow may replace uiState_ without
        // changing the request in use.
        const ShutdownRequest request = n.shutdownMessage;
        updateShutdownPrompt(request);
    } else {
        setPendingNoInternetPageRequest(n.nointernetwarning);
    }
}

void VelkServiceMediator::updateShutdownPrompt(const ShutdownRequest& request) {
    clientsToClose_.clear();
    for (const std::string& process : request.processes) clientsToClose_.append(QString::fromStdString(process));
    // Taken before the placeholder goes in: with no processes the list ends up with one entry
    // while this stays false.
    anyClientsToClose_ = !clientsToClose_.isEmpty();
    shutDownVelkClientsOnUpdate_ = request.shutdownVelkClients;
    if (clientsToClose_.isEmpty()) {
        clientsToClose_.append(MediatorTexts::allApplicationsClosed(request.shutdownVelkClients));
    }
    applicationNameToUpdate_ =
        request.title.empty() ? QStringLiteral("Qorvane") : QString::fromStdString(request.title);
    emit clientsToCloseChanged(clientsToClose_);
    emit applicationNameToUpdateChanged(applicationNameToUpdate_);
    emit anyClientsToCloseChanged(anyClientsToClose_);
    emit shutDownVelkClientsOnUpdateChanged(shutDownVelkClientsOnUpdate_);
    setPendingShutdownPageRequest(true);
    // Shows the toast for the first request: the count goes from 0 to 1 and before is 0; on the
    // next one before is 1 and no toast appears.
    const int before = shutdownToastCount_++;
    if (before <= 0) showMediatorToast(tr("Update Installation in Progress"), tr("Please close all applications"));
}

// Does nothing more than log when the value is unchanged. Coming online withdraws the no-internet
// warning; going offline leaves it as it is, since the warning comes with the notifications state.
void VelkServiceMediator::internetStatusChanged(bool connected) {
    spdlog::info("Mediator: Internet Status {}", connected ? "Connected" : "Disconnected");
    if (connected == uiState_.coreState.hasInternet) return;
    uiState_.coreState.hasInternet = connected;
    if (connected) uiState_.notificationsState.nointernetwarning = false;
    emit connectedToInternetChanged(connected);
}

void VelkServiceMediator::showMediatorToast(const QString& title, const QString& text) { toasts_->showToast(title, text); }

QString VelkServiceMediator::username() const {
    // A stored name wins even over the signed-out text; "- -" counts as no name, so a signed-in
    // user with it is shown by email.
    if (!username_.empty() && username_ != "- -") return QString::fromStdString(username_);
    if (!loggedIn_) return MediatorTexts::notSignedIn();
    return QString::fromStdString(email_);
}

QString VelkServiceMediator::email() const {
    if (!loggedIn_) return MediatorTexts::notSignedIn();
    return QString::fromStdString(email_);
}

QString VelkServiceMediator::welcomeText() const {
    return MediatorTexts::welcome();
}

// Environment 2 shows the bare version, 0 adds -development.
QString VelkServiceMediator::versionNumber() const {
    QString text = QString::fromLatin1(kQorvaneVersion);
    if (environment_ != 2) text += QLatin1Char('-') + QString::fromStdString(environmentName(environment_));
    return text;
}

}  // namespace Brannor::Velk
