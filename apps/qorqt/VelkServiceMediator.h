#pragma once

#include "AppEnums.h"
#include "AppServices.h"
#include "GuiClient.h"
#include "GuiClientSideHollinIPCProxy.h"
#include "IDiagnosticsArchive.h"
#include "IGuiClientCallback.h"
#include "IPCThreadContext.h"
#include "IToastPresenter.h"
#include "ServiceLinkWatch.h"
#include "UrlOpener.h"
#include "ipc/HollinUIState.h"

#include <QObject>
#include <QQmlApplicationEngine>
#include <QString>
#include <QStringList>

#include <memory>

namespace Brannor::Velk {

inline constexpr const char* kQorvaneVersion = "1.8.1.1383";

// The one object through which the QML pages reach the service ("mediator" in QML). Keeps a copy
// of the service's UI state and turns it into properties, signals and page requests. GUI thread only.
class VelkServiceMediator final : public QObject, public IGuiClientCallback {
    Q_OBJECT
    Q_PROPERTY(bool serviceWorkRunning READ serviceWorkRunning NOTIFY serviceWorkRunningChanged FINAL)
    Q_PROPERTY(bool canQuit READ canQuit WRITE setCanQuit NOTIFY canQuitChanged FINAL)
    Q_PROPERTY(bool loggedIn READ loggedIn NOTIFY loggedInChanged FINAL)
    Q_PROPERTY(Brannor::Velk::LoggedInStateQML::Enum loggedInState READ loggedInState NOTIFY loggedInStateChanged FINAL)
    Q_PROPERTY(bool loggingIn READ loggingIn NOTIFY loggingInChanged FINAL)
    Q_PROPERTY(QString username READ username NOTIFY usernameChanged FINAL)
    Q_PROPERTY(QString email READ email NOTIFY emailChanged FINAL)
    Q_PROPERTY(QString versionNumber READ versionNumber NOTIFY versionNumberChanged FINAL)
    Q_PROPERTY(QString welcomeText READ welcomeText NOTIFY welcomeTextChanged FINAL)
    Q_PROPERTY(QStringList clientsToClose READ clientsToClose NOTIFY clientsToCloseChanged FINAL)
    Q_PROPERTY(QString applicationNameToUpdate READ applicationNameToUpdate NOTIFY applicationNameToUpdateChanged FINAL)
    Q_PROPERTY(bool anyClientsToClose READ anyClientsToClose NOTIFY anyClientsToCloseChanged FINAL)
    Q_PROPERTY(bool shutDownVelkClientsOnUpdate READ shutDownVelkClientsOnUpdate NOTIFY shutDownVelkClientsOnUpdateChanged FINAL)
    Q_PROPERTY(bool connectedToInternet READ connectedToInternet NOTIFY connectedToInternetChanged FINAL)
    Q_PROPERTY(QString minimumVersionWarningAppName READ minimumVersionWarningAppName WRITE setMinimumVersionWarningAppName NOTIFY minimumVersionWarningAppNameChanged FINAL)
    Q_PROPERTY(bool pendingNoInternetPageRequest READ pendingNoInternetPageRequest WRITE setPendingNoInternetPageRequest NOTIFY pendingNoInternetPageRequestChanged FINAL)
    Q_PROPERTY(bool pendingMinimumVersionWarning READ pendingMinimumVersionWarning WRITE setPendingMinimumVersionWarning NOTIFY pendingMinimumVersionWarningChanged FINAL)
    Q_PROPERTY(bool pendingShutdownPageRequest READ pendingShutdownPageRequest WRITE setPendingShutdownPageRequest NOTIFY pendingShutdownPageRequestChanged FINAL)
    Q_PROPERTY(QString redirectProviderURL READ redirectProviderURL FINAL)
    Q_PROPERTY(bool qorStartedToShowActionPage READ qorStartedToShowActionPage WRITE setQorStartedToShowActionPage NOTIFY qorStartedToShowActionPageChanged FINAL)

public:
    VelkServiceMediator(QQmlApplicationEngine& engine, AppServices& services, ProxyTimings timings = {},
                        GuiClient::LauncherFactory launcherFactory = {});
    ~VelkServiceMediator() override;

    // The app shell's calls.
    void initialiseQml();
    void initialiseVelk(bool launchedStandalone);
    void incrementPendingOperationCounter();
    void decrementPendingOperationCounter();
    // Another start of the app, made by the service (or for a URI), came to this running one: the
    // service takes the app for gone, so it hears "connect" again; a link that was lost is set up
    // again.
    void serviceAskedForTheWindow();

    // Where toasts and diagnostics archives go; both do nothing until set.
    void setToastPresenter(std::unique_ptr<IToastPresenter> presenter);
    void setDiagnosticsArchive(std::unique_ptr<IDiagnosticsArchive> archive);

    bool serviceWorkRunning() const { return pendingOperations_ > 0; }
    int pendingOperationCount() const { return pendingOperations_; }
    bool canQuit() const { return canQuit_; }
    void setCanQuit(bool value);
    bool loggedIn() const { return loggedIn_; }
    LoggedInStateQML::Enum loggedInState() const;
    bool loggingIn() const { return loggingIn_; }
    QString username() const;
    QString email() const;
    QString versionNumber() const;
    QString welcomeText() const;
    QStringList clientsToClose() const { return clientsToClose_; }
    QString applicationNameToUpdate() const { return applicationNameToUpdate_; }
    bool anyClientsToClose() const { return anyClientsToClose_; }
    bool shutDownVelkClientsOnUpdate() const { return shutDownVelkClientsOnUpdate_; }
    bool connectedToInternet() const { return uiState_.coreState.hasInternet; }
    QString minimumVersionWarningAppName() const { return minimumVersionWarningAppName_; }
    void setMinimumVersionWarningAppName(const QString& value);
    bool pendingNoInternetPageRequest() const { return pendingNoInternetPageRequest_; }
    void setPendingNoInternetPageRequest(bool value);
    bool pendingMinimumVersionWarning() const { return pendingMinimumVersionWarning_; }
    void setPendingMinimumVersionWarning(bool value);
    bool pendingShutdownPageRequest() const { return pendingShutdownPageRequest_; }
    void setPendingShutdownPageRequest(bool value);
    QString redirectProviderURL();
    bool qorStartedToShowActionPage() const { return qorStartedToShowActionPage_; }
    void setQorStartedToShowActionPage(bool value);

    bool launchedStandalone() const { return launchedStandalone_; }
    int environment() const { return environment_; }
    const HollinUIState& cachedUiState() const { return uiState_; }
    bool hasGuiClient() const { return guiClient_ != nullptr; }
    UrlOpener& urlOpener() { return urlOpener_; }
    // A "connect" is out and its answer still to come: until the service has read it, it drops
    // what it would send to the app (the answer to a hand-over among it).
    bool awaitingConnectAnswer() const { return awaitingConnectAnswer_; }
    // Linked to a service that has answered "connect": what is handed to it now is answered.
    bool linkReady() const { return link_ == Link::Connected && !reconnecting_ && !awaitingConnectAnswer_; }
    QString archivePath() const { return archivePath_; }

    // IGuiClientCallback
    void userLoginStatusChanged(const HollinUIState& state, bool showToast) override;
    void loginInProgressReceived() override;
    void logoutResponse(const LogoutResponse& response) override;
    void notificationsStateUpdated(const NotificationsState& state) override;
    void hollinUIStateReceived(const HollinUIState& state) override;
    void hollinConnected(const HollinUIState& state) override;
    void internetStatusChanged(bool connected) override;
    void clientAppNameChanged(const std::string& name) override;
    void retryPendingConsumesResponse() override;
    void loginPressedResponse(const bool& success) override;
    void protocolHandlerResponseReceived(bool success) override;

    Q_INVOKABLE void signInClicked();
    Q_INVOKABLE void createDiagnosticReport(bool showSuccessPage);
    Q_INVOKABLE void openDiagnosticReportLocation();
    Q_INVOKABLE void signOutRequested();
    Q_INVOKABLE void signOutConfirmed();
    Q_INVOKABLE void signOutAborted();
    Q_INVOKABLE void launchBrannorIDAccountURL();
    Q_INVOKABLE void createBrannorIDClicked();
    Q_INVOKABLE bool checkFileExists(const QString& filename) const;
    Q_INVOKABLE void warningPageDismissed(Brannor::Velk::DismissedNotificationQML::Enum dismissedNotification);
    Q_INVOKABLE QString getPlatformString() const;

public slots:
    void retryPendingConsumes();
    void cancelInstallationPage();
    void updateWelcomeTextOnLoggedInStateChanged(bool loggedIn);
    void windowClosing();

signals:
    void serviceWorkRunningChanged(bool running);
    void canQuitChanged(bool canQuit);
    void loggedInChanged(bool loggedIn);
    void loggedInStateChanged(Brannor::Velk::LoggedInStateQML::Enum state);
    void loggingInChanged(bool loggingIn);
    void usernameChanged(QString username);
    void emailChanged(QString email);
    void versionNumberChanged(QString versionNumber);
    void welcomeTextChanged(QString username);
    void clientsToCloseChanged(QStringList clientsToClose);
    void applicationNameToUpdateChanged(QString applicationNameToUpdate);
    void anyClientsToCloseChanged(bool anyClientsToClose);
    void shutDownVelkClientsOnUpdateChanged(bool shutDownVelkClientsOnUpdate);
    void connectedToInternetChanged(bool connectedToInternet);
    void minimumVersionWarningAppNameChanged(QString appName);
    void pendingNoInternetPageRequestChanged(bool pending);
    void pendingMinimumVersionWarningChanged(bool minimumVersionWarning);
    void pendingShutdownPageRequestChanged(bool pending);
    void qorStartedToShowActionPageChanged(bool state);

    void errorConnectingToHollin();
    void loginInProgress();
    void signInClickedResponseReceived(bool success);
    void openDiagnosticReportSuccessPage(QString fileName);
    void createDiagnosticReportSuccess(QString fileName);
    void openSignOutConfirmationPage();
    void signOutConfirmationPageAborted();
    void notificationPropertiesChanged();
    void retryPendingConsumesResponseReceivedSignal();
    void protocolHandlerResponseReceivedSignal(bool success);
    // The first UI state of the link is in.
    void connectAnswered();
    // An answer to "connect" is in, before its state is applied: the page shown for a link that
    // failed makes way.
    void connectedToHollin();

private:
    enum class Link { None, Connected, Lost };

    void disconnectFromService();
    void watchService();
    void onServiceEnded();
    // The link again "as at start", to a service that runs: ping, "connect", keep-alive.
    void reconnectToService();
    // Takes the link for gone: says so (the page for "cannot connect") and ends what waited for it.
    void loseLink();
    void dropUnansweredOperations();
    void setPendingScreenPropertiesForNotificationState();
    void updatePropertiesForUserLoginStatus(const HollinUIState& state, const UserLoginStatus& status);
    void updateShutdownPrompt(const ShutdownRequest& request);
    void applyCoreState(const HollinUIState& state);
    void showMediatorToast(const QString& title, const QString& text);
    void runDiagnosticReportJob(bool showSuccessPage);

    QQmlApplicationEngine& engine_;
    AppServices& services_;
    ProxyTimings timings_;
    GuiClient::LauncherFactory launcherFactory_;
    UrlOpener urlOpener_;
    std::shared_ptr<GuiClient> guiClient_;
    bool launchedStandalone_ = true;
    int pendingOperations_ = 0;
    bool awaitingConnectAnswer_ = false;
    Link link_ = Link::None;
    bool reconnecting_ = false;
    // Diagnostics archives being made: the only operations that do not wait for the service.
    int diagnosticJobs_ = 0;
    bool canQuit_ = true;
    bool loggingIn_ = false;
    bool pendingMinimumVersionWarning_ = false;
    bool pendingNoInternetPageRequest_ = false;
    bool pendingShutdownPageRequest_ = false;
    HollinUIState uiState_;
    bool loggedIn_ = false;
    std::string username_;
    std::string email_;
    bool welcomeTextSent_ = false;
    int environment_ = 2;
    QString minimumVersionWarningAppName_;
    QString redirectProviderUrlCache_;
    bool qorStartedToShowActionPage_ = false;
    QStringList clientsToClose_;
    QString applicationNameToUpdate_;
    bool anyClientsToClose_ = false;
    bool shutDownVelkClientsOnUpdate_ = true;
    int shutdownToastCount_ = 0;
    QString archivePath_;
    std::unique_ptr<IToastPresenter> toasts_;
    std::unique_ptr<IDiagnosticsArchive> diagnostics_;
    std::unique_ptr<ServiceLinkWatch> serviceWatch_;
    std::shared_ptr<GuiClientSideHollinIPCProxy> proxy_;
    IPCThreadContext ipcThreadContext_;
};

}  // namespace Brannor::Velk
