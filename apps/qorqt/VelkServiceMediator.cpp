/*
 * Stands between the QML pages and the service: page actions go out through guiClient_, and
 * answers come back as callbacks that update state and emit signals. Pending operations are
 * counted so that the pages can show when work is running. initialiseVelk() builds the proxy and
 * client and starts the watch; disconnectFromService() takes the link down again. Without a
 * client, the page actions that need the service do nothing.
 */
#include "VelkServiceMediator.h"

#include "MetaTypes.h"
#include "account/ServiceDiscovery.h"

#include <QFileInfo>
#include <QQmlContext>
#include <QTimer>
#include <QUrl>
#include <spdlog/spdlog.h>

namespace Brannor::Velk {

namespace {
constexpr int kDiagnosticReportDelayMs = 100;
}

// The parameter has been moved from by the time urlOpener_ is built, so the member is passed
// instead; launcherFactory_ must therefore stay declared before urlOpener_. The null presenter and
// archive let other methods use both pointers without a check.
VelkServiceMediator::VelkServiceMediator(QQmlApplicationEngine& engine, AppServices& services, ProxyTimings timings,
                                         GuiClient::LauncherFactory launcherFactory)
    : engine_(engine),
      services_(services),
      timings_(timings),
      launcherFactory_(std::move(launcherFactory)),
      urlOpener_(launcherFactory_),
      toasts_(std::make_unique<NullToastPresenter>()),
      diagnostics_(std::make_unique<NullDiagnosticsArchive>()) {
    registerStateMetaTypes();
}

VelkServiceMediator::~VelkServiceMediator() {
    // Runs while the members are still whole, because the client holds this object as its
    // callback.
    disconnectFromService();
    proxy_.reset();
}

void VelkServiceMediator::setToastPresenter(std::unique_ptr<IToastPresenter> presenter) {
    // Passing null puts the do-nothing presenter back, so toasts_ is never empty.
    toasts_ = presenter ? std::move(presenter) : std::make_unique<NullToastPresenter>();
}

void VelkServiceMediator::setDiagnosticsArchive(std::unique_ptr<IDiagnosticsArchive> archive) {
    diagnostics_ = archive ? std::move(archive) : std::make_unique<NullDiagnosticsArchive>();
}

void VelkServiceMediator::initialiseQml() {
    spdlog::info("Mediator: initialising QML");
    // The names must be set before the pages load, or their first bindings find nothing. The
    // context owns neither object, so the mediator has to outlive the pages that use them.
    engine_.rootContext()->setContextProperty(QStringLiteral("mediator"), this);
    engine_.rootContext()->setContextProperty(QStringLiteral("urlOpener"), &urlOpener_);
    spdlog::info("Mediator: initialising QML -- done");
}

void VelkServiceMediator::initialiseVelk(bool launchedStandalone) {
    launchedStandalone_ = launchedStandalone;
    if (ErrorCode error = services_.transfer().initialiseTransfer("Qorvane"); error.failed()) {
        spdlog::error("{}", error.toString());
        // Leaving here on the first call means guiClient_ stays null and no watch is started, so
        // page actions such as sign-in return at once.
        return;
    }
    // The unique connection keeps a repeated call from running the slot twice for each change.
    connect(this, &VelkServiceMediator::loggedInChanged, this,
            &VelkServiceMediator::updateWelcomeTextOnLoggedInStateChanged, Qt::UniqueConnection);
    spdlog::info("Mediator: initialising VELK");

    proxy_ = std::make_shared<GuiClientSideHollinIPCProxy>(ipcThreadContext_, timings_, launcherFactory_);
    guiClient_ = std::make_shared<GuiClient>(proxy_, *this, launcherFactory_);

    const ErrorCode error = proxy_->connectToService(guiClient_);
    // Also after a failed start: a service that comes later is connected to.
    watchService();
    if (error.failed()) {
        spdlog::error("{}", error.toString());
        loseLink();
        return;
    }
    link_ = Link::Connected;
    // Being connected is not yet being answered: this stays set past the return, and disconnecting
    // clears it.
    awaitingConnectAnswer_ = true;
    spdlog::info("Mediator: initialising VELK -- done");
}

// Operations may overlap, so only the step from 0 to 1 announces work. Two started together go 0,
// 1, 2 with one signal of true; their answers go 2, 1, 0, and false is sent at 0.
void VelkServiceMediator::incrementPendingOperationCounter() {
    const int old = pendingOperations_;
    spdlog::info("--- incrementPendingOperationCounter: {} -> {}", old, old + 1);
    pendingOperations_ = old + 1;
    if (old == 0) {
        spdlog::info("--- service work running: true");
        emit serviceWorkRunningChanged(true);
    }
}

void VelkServiceMediator::decrementPendingOperationCounter() {
    // Clamped at 0, so that an answer nobody counted cannot push the counter below zero and make
    // the next operation start without its signal.
    pendingOperations_ = std::max(pendingOperations_ - 1, 0);
    spdlog::info("--- decrementPendingOperationCounter: {} -> {}", pendingOperations_ + 1, pendingOperations_);
    if (pendingOperations_ == 0) {
        spdlog::info("--- service work running: false");
        emit serviceWorkRunningChanged(false);
    }
}

void VelkServiceMediator::setCanQuit(bool value) {
    if (value == canQuit_) return;
    canQuit_ = value;
    spdlog::info("canQuit: {}", value);
    emit canQuitChanged(value);
}

LoggedInStateQML::Enum VelkServiceMediator::loggedInState() const {
    // Only the value 1 counts as signed in; any other number is shown as the initial state.
    return uiState_.coreState.loggedInState == 1 ? LoggedInStateQML::LoggedIn : LoggedInStateQML::Initial;
}

void VelkServiceMediator::setMinimumVersionWarningAppName(const QString& value) {
    if (value == minimumVersionWarningAppName_) return;
    minimumVersionWarningAppName_ = value;
    emit minimumVersionWarningAppNameChanged(value);
}

void VelkServiceMediator::setPendingNoInternetPageRequest(bool value) {
    if (value == pendingNoInternetPageRequest_) return;
    pendingNoInternetPageRequest_ = value;
    emit pendingNoInternetPageRequestChanged(value);
}

void VelkServiceMediator::setPendingMinimumVersionWarning(bool value) {
    // Signals even when the value is unchanged, unlike the two setters around it, so a repeated
    // warning reaches the pages again.
    pendingMinimumVersionWarning_ = value;
    emit pendingMinimumVersionWarningChanged(value);
}

void VelkServiceMediator::setPendingShutdownPageRequest(bool value) {
    if (value == pendingShutdownPageRequest_) return;
    pendingShutdownPageRequest_ = value;
    emit pendingShutdownPageRequestChanged(value);
}

void VelkServiceMediator::setQorStartedToShowActionPage(bool value) {
    qorStartedToShowActionPage_ = value;
    emit qorStartedToShowActionPageChanged(value);
}

QString VelkServiceMediator::redirectProviderURL() {
    // Only an accepted URL is cached. After a failure or a refusal the result is empty, and the
    // next call resolves the URL again.
    if (redirectProviderUrlCache_.isEmpty()) {
        std::string url;
        const ErrorCode error =
            resolveServiceUrl(ServiceKey::QorRedirectProvider, environment_, services_.transfer(), url);
        if (error.failed()) {
            spdlog::warn("Fetching redirect provider url failed: {}", error.toString());
        } else if (!url.empty()) {
            // The pages open links below this URL in the browser: only a web page over TLS is taken.
            const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
            if (parsed.isValid() && parsed.scheme() == QLatin1String("https") && !parsed.host().isEmpty()) {
                redirectProviderUrlCache_ = QString::fromStdString(url);
            } else {
                spdlog::warn("Fetching redirect provider url failed: not an https URL");
            }
        }
    }
    return redirectProviderUrlCache_;
}

// --- IGuiClientCallback (the state rules are in MediatorNotifications.cpp)

void VelkServiceMediator::loginInProgressReceived() {
    setCanQuit(false);
    emit loginInProgress();
}

void VelkServiceMediator::logoutResponse(const LogoutResponse& response) {
    // The new state is passed on before the count falls, so the sign-out is handled before the
    // work is reported as finished. The count was raised in signOutConfirmed().
    userLoginStatusChanged(response.uiState, true);
    decrementPendingOperationCounter();
}

void VelkServiceMediator::hollinUIStateReceived(const HollinUIState&) {
    spdlog::info("Mediator: hollinUIStateReceived()");
}

void VelkServiceMediator::clientAppNameChanged(const std::string& name) { uiState_.coreState.clientAppName = name; }

void VelkServiceMediator::retryPendingConsumesResponse() {
    decrementPendingOperationCounter();
    emit retryPendingConsumesResponseReceivedSignal();
}

void VelkServiceMediator::loginPressedResponse(const bool& success) {
    decrementPendingOperationCounter();
    // A sign-in that failed to start is over: the window may close again.
    if (!success) {
        if (loggingIn_) {
            loggingIn_ = false;
            emit loggingInChanged(false);
        }
        setCanQuit(true);
    }
    emit signInClickedResponseReceived(success);
}

void VelkServiceMediator::protocolHandlerResponseReceived(bool success) {
    spdlog::info("Mediator: protocolHandlerResponseReceived: {}", success);
    decrementPendingOperationCounter();
    emit protocolHandlerResponseReceivedSignal(success);
}

// --- Page actions

void VelkServiceMediator::signInClicked() {
    if (!guiClient_) return;
    // The flag only keeps the signal from repeating; a second click still calls login().
    if (!loggingIn_) {
        loggingIn_ = true;
        emit loggingInChanged(true);
    }
    guiClient_->login();
}

void VelkServiceMediator::createDiagnosticReport(bool showSuccessPage) {
    ++diagnosticJobs_;
    incrementPendingOperationCounter();
    // The delay returns control to the event loop, so the pages can show the running work before
    // the archive is built, which blocks this thread. With this object as context, the timer does
    // not fire after its destruction.
    QTimer::singleShot(kDiagnosticReportDelayMs, this, [this, showSuccessPage] { runDiagnosticReportJob(showSuccessPage); });
}

void VelkServiceMediator::runDiagnosticReportJob(bool showSuccessPage) {
    QString path;
    QString name;
    const ErrorCode result = diagnostics_->createArchive(path, name);
    if (result.failed()) {
        spdlog::error("Mediator: Failed to create diagnostic report");
    } else {
        // Stored before the signals, so a page that reacts at once can already open the location.
        // A failed run leaves the path of an earlier report in place.
        archivePath_ = path;
        if (showSuccessPage) {
            emit openDiagnosticReportSuccessPage(name);
        } else {
            emit createDiagnosticReportSuccess(name);
        }
    }
    --diagnosticJobs_;
    decrementPendingOperationCounter();
}

void VelkServiceMediator::openDiagnosticReportLocation() {
    // The user may have moved or deleted the archive since it was made, so it is looked up again.
    if (archivePath_.isEmpty() || !QFileInfo::exists(archivePath_)) return;
    diagnostics_->showArchive(archivePath_);
}

void VelkServiceMediator::signOutRequested() { emit openSignOutConfirmationPage(); }

void VelkServiceMediator::signOutConfirmed() {
    // Checked before counting: without a client no answer would come to bring the count down
    // again.
    if (!guiClient_) return;
    if (loggingIn_) {
        loggingIn_ = false;
        emit loggingInChanged(false);
    }
    incrementPendingOperationCounter();
    guiClient_->logout(false);
}

void VelkServiceMediator::signOutAborted() { emit signOutConfirmationPageAborted(); }

void VelkServiceMediator::retryPendingConsumes() {
    if (!guiClient_) return;
    incrementPendingOperationCounter();
    guiClient_->retryPendingConsumes();
}

void VelkServiceMediator::cancelInstallationPage() {
    shutdownToastCount_ = 0;
    if (guiClient_) guiClient_->cancelInstallation();
}

void VelkServiceMediator::warningPageDismissed(DismissedNotificationQML::Enum dismissedNotification) {
    if (!guiClient_) return;
    guiClient_->resetNotifications();
    // The enum's number itself is passed on, so renumbering its values changes what the client is
    // told.
    guiClient_->dismissWarning(static_cast<std::int32_t>(dismissedNotification));
}

void VelkServiceMediator::launchBrannorIDAccountURL() {
    if (guiClient_) guiClient_->openAccountPage(environment_);
}

void VelkServiceMediator::createBrannorIDClicked() {
    if (guiClient_) guiClient_->openAccountCreationPage();
}

bool VelkServiceMediator::checkFileExists(const QString& filename) const { return QFileInfo::exists(filename); }

QString VelkServiceMediator::getPlatformString() const { return QStringLiteral("linux"); }

void VelkServiceMediator::updateWelcomeTextOnLoggedInStateChanged(bool loggedIn) {
    // The text is sent once in this object's life; signing out and in again does not repeat it.
    if (!loggedIn || welcomeTextSent_) return;
    welcomeTextSent_ = true;
    emit welcomeTextChanged(welcomeText());
}

void VelkServiceMediator::windowClosing() { disconnectFromService(); }

// May run twice, on window closing and again from the destructor: the second call finds no client
// and returns early. The client is disconnected and released before the proxy it was built on is
// closed.
void VelkServiceMediator::disconnectFromService() {
    awaitingConnectAnswer_ = false;
    // Stopped, not deleted: this may run inside a slot of the watch's own signal (the window
    // closed while the link was being set up again).
    if (serviceWatch_) serviceWatch_->stop();
    link_ = Link::None;
    if (!guiClient_) return;
    guiClient_->disconnect();
    guiClient_.reset();
    if (proxy_) proxy_->close();
}

}  // namespace Brannor::Velk
