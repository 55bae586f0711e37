#pragma once

#include "IVelkServiceApp.h"
#include "ModuleScanner.h"
#include "UriCommandDispatcher.h"
#include "foundation/DiagnosticSettings.h"
#include "foundation/process/DesktopAppLaunchOptions.h"
#include "foundation/storage/OAuthTokens.h"
#include "ipc/HollinUIStateAccessor.h"
#include "ipc/PayloadRecords.h"
#include "velkservice/IHollin.h"
#include "velkservice/IHollinClientService.h"
#include "velkservice/IHollinGuiClientService.h"
#include "velkservice/IHollinServiceProvider.h"
#include "velkservice/ServiceSettings.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Brannor::Velk {

class IOAuthController;
class LoopDeadlines;

// How long a launched desktop app keeps the service alive before it connects. An app that does
// not connect in this time is not coming (it failed to start, or has ended): it must not keep the
// service from its idle exit for ever.
inline constexpr std::int64_t kDesktopAppLaunchWaitSeconds = 30;

// The service's engine: who is connected, whether the user is signed in, what the desktop app
// must show and whether the service may end. Main thread only; the one call that may come from
// the refresh worker (tokens changed) is handed over to the main thread.
class Hollin final : public IHollin, public IHollinClientService, public IHollinGuiClientService {
public:
    Hollin(IHollinServiceProvider& provider, IVelkServiceApp& app);
    ~Hollin() override;
    Hollin(const Hollin&) = delete;
    Hollin& operator=(const Hollin&) = delete;

    void setExitNowCallback(std::function<void()> exitNow);

    // IHollin
    const ServiceSettings& getSettings() const override { return settings_; }
    const RuntimeState& getRuntimeState() const override { return runtimeState_; }
    RuntimeState& getRuntimeState() override { return runtimeState_; }
    void updateUiStateAndShow(const NotificationsState& notifications) override;
    bool retrieveAndValidateAccessToken() override;
    IHollinServiceProvider& getServiceProvider() override { return provider_; }

    // IHollinClientService
    ErrorCode connect(const ClientInfo& info) override;
    ErrorCode disconnect(const std::string& senderID) override;
    ErrorCode openDesktopApp() override;
    ErrorCode showMinimumVersionWarning(const std::string& senderID) override;
    std::int32_t getServerEnvironmentType() override { return settings_.environmentType; }

    // IHollinGuiClientService
    ErrorCode setGuiClient(std::shared_ptr<IGuiClient> guiClient, bool isDummy) override;
    ErrorCode guiConnected() override;
    ErrorCode guiDisconnected() override;
    ErrorCode dismissWarning(std::int32_t kind) override;
    ErrorCode loginPressed() override;
    ErrorCode logoutPressed(bool value) override;
    ErrorCode retryPendingConsumes() override;
    ErrorCode cancelShutdownForInstallation() override;

    std::int32_t getExitDelaySeconds() const;
    // doneAction tells the update helper that its shutdown request completed.
    bool canTerminate(const std::function<void()>& doneAction);
    // Work that ends without a message to the service and that a pass has to look at: a token
    // refresh (and token changes waiting for it), a module still loaded by other processes.
    bool hasBackgroundWork();
    // When a pass has work here without a message: a launched desktop app's wait ends.
    void noteNextChecks(LoopDeadlines& deadlines) const;

    // Start-up.
    void prepare();
    ErrorCode initialise();
    void loadSettings();
    void saveSettings();

    // Sign-in and internet state.
    void checkStoredTokens();
    // Stores the sign-in state of the stored tokens and sends it to the desktop app, except a
    // change to "Logged In" (onLoginCompleted sends that one).
    void updateLoggedInState();
    // Stores it only; true when the state, the name or the e-mail changed.
    bool storeLoggedInState();
    ErrorCode checkInternetConnection();
    ErrorCode refreshSignInAndInternetState();
    ErrorCode startSignIn();
    void signOut();
    void revokeRefreshToken(const std::string& refreshToken);
    void onLoginCompleted();
    // May run on the refresh worker: only raises a flag and wakes the main loop.
    void onTokensChanged();
    // Main thread, at the start of each loop pass: acts on token changes of the refresh worker.
    void processTokenChanges();

    // Redirect-URI commands.
    void registerUriCommands();
    void handleProtocolHandlerUri(const std::string& uri);
    void retryPendingProtocolHandlerUri();

    // The desktop app.
    ErrorCode launchDesktopApp();
    ErrorCode pushUiStateOrLaunchDesktopApp(const NotificationsState& notifications);

    // Shutdown for installation: a request the update helper sent.
    ErrorCode handleShutdownRequestForInstallation(const ShutdownForInstallationRequest& request);

    // For tests and the shell.
    const HollinUIStateAccessor& uiState() const { return uiState_; }
    const DiagnosticSettings& diagnosticSettings() const { return diagnosticSettings_; }
    bool isLaunchPending() const { return launchPending_; }
    bool isBrowserSignInStarted() const { return browserSignInStarted_; }
    const std::optional<std::string>& pendingUri() const { return pendingUri_; }

private:
    IOAuthController* oauth() { return provider_.getOAuthController(); }
    std::optional<OAuthTokens> loadTokensWhenNoRefreshRuns();
    DesktopAppLaunchOptions launchOptions() const;
    // Shutdown for installation.
    void refreshShutdownRequest();
    void advanceShutdownRequest(const std::function<void()>& doneAction);
    std::vector<std::string> listClientApplicationNames() const;
    static std::uint64_t collectModuleLockingProcesses(const std::string& module, std::vector<std::string>& names);
    void pollModuleScan();
    // An open request that cannot complete without the desktop app: products that must close
    // remain, or the module is still loaded.
    bool shutdownRequestDependsOnDesktopApp() const;
    bool hasGui() const { return guiClient_ && !guiClientIsDummy_; }
    // A pending launch whose app has not connected within kDesktopAppLaunchWaitSeconds ends.
    void endOverdueLaunch();
    // Sends through the desktop app's handle; without a real one nothing is sent (success).
    template <typename Send>
    ErrorCode sendToGui(Send send) {
        if (!hasGui()) return {};
        return send(*guiClient_);
    }

    RuntimeState runtimeState_;
    ServiceSettings settings_;
    DiagnosticSettings diagnosticSettings_;
    HollinUIStateAccessor uiState_;
    std::int32_t lastInternetStatusSent_ = 0;  // 0 none, 1 online, 2 offline
    IVelkServiceApp& app_;
    std::shared_ptr<IGuiClient> guiClient_;
    bool guiClientIsDummy_ = false;
    IHollinServiceProvider& provider_;
    UriCommandDispatcher uriCommands_;
    bool updateRequestPending_ = false;
    bool shutdownClients_ = false;
    std::string module_;
    std::string title_;
    std::uint64_t lockingProcessCount_ = 0;
    std::uint64_t lastLockingProcessCount_ = 0;
    ModuleScanner moduleScan_;
    bool launchPending_ = false;
    std::int64_t launchedAt_ = 0;  // the timestamp provider's seconds
    bool browserSignInStarted_ = false;
    std::optional<std::string> pendingUri_;
    std::function<void()> exitNow_;
    bool settingsLoaded_ = false;
    std::atomic<bool> tokensChanged_{false};
};

}  // namespace Brannor::Velk
