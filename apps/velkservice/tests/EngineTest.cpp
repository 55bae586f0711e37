/*
 * Runs the engine inside the test process, with fakes for its provider, the desktop app and the
 * shell, and checks its state, its log lines and the messages it sends to the desktop app. HTTP
 * requests fail at once, the sign-in controller just records calls, and tests move time by adding
 * to the timestamp value. Storage is the production class with its secrets held in memory, so
 * tokens stored by a test are read back through the usual code. Tests play the events themselves,
 * calling methods such as connect, guiConnected and processTokenChanges in the order they need.
 */
#include "Hollin.h"

#include "LogCapture.h"
#include "ServiceTestSupport.h"
#include "TempEnvironment.h"
#include "account/IOAuthController.h"
#include "account/ITransfer.h"
#include "account/ServerEnvironment.h"
#include "foundation/IPlatformSupport.h"
#include "foundation/MainLoopWakeup.h"
#include "foundation/VelkErrorCategory.h"
#include "foundation/crypto/ICryptoProvider.h"
#include "foundation/storage/InMemorySecureStorage.h"
#include "foundation/storage/StorageImpl.h"
#include "ipc/service/LoopDeadlines.h"
#include "velkservice/ISequenceDiagramLogger.h"

#include <gtest/gtest.h>

#include <thread>

namespace Brannor::Velk::Testing {
namespace {

// Every HTTP request fails with VelkHttpFailure and nothing reaches a network. The futures are
// fulfilled before they are returned, so a caller that waits on one does not block.
class FakeTransfer final : public ITransfer {
public:
    ErrorCode initialiseTransfer(const std::string&, std::int32_t) override { return {}; }
    ErrorCode initialiseTransfer(const std::string&) override { return {}; }
    ErrorCode cleanupTransfer() override { return {}; }
    std::future<HttpGetResult> requestHttpGetAsync(const std::string&, const HttpParameterList&,
                                                   const HttpParameterList&) override {
        return failedGet();
    }
    std::future<HttpGetResult> requestHttpGetAsync(const std::string&, const HttpParameterList&,
                                                   const HttpParameterList&, HttpRequestKind) override {
        return failedGet();
    }
    std::future<HttpGetResult> requestHttpGetAsync(const std::string&) override { return failedGet(); }
    std::future<HttpGetBinaryResult> requestHttpGetBinaryAsync(const std::string& url, HttpRequestKind) override {
        return requestHttpGetBinaryAsync(url);
    }
    std::future<HttpGetBinaryResult> requestHttpGetBinaryAsync(const std::string&) override {
        std::promise<HttpGetBinaryResult> answer;
        HttpGetBinaryResult failed;
        failed.error = makeVelkCode(VelkHttpFailure);
        answer.set_value(failed);
        return answer.get_future();
    }
    HttpPostResult requestHttpPost(const std::string&, const HttpParameterList&, const HttpParameterList&) override {
        HttpPostResult failed;
        failed.error = makeVelkCode(VelkHttpFailure);
        return failed;
    }
    bool checkInternetConnection() override { return online; }
    void setTlsRevocationForceSoftFail(bool) override {}
    std::string urlEncode(const std::string& text) override { return text; }

    // The answer of checkInternetConnection. A test clears it to go offline; HTTP requests fail
    // either way.
    bool online = true;

private:
    // The promise ends with this function, but the future shares its state. As the value is
    // already set, the caller can still read it and gets no broken_promise error.
    static std::future<HttpGetResult> failedGet() {
        std::promise<HttpGetResult> answer;
        HttpGetResult failed;
        failed.error = makeVelkCode(VelkHttpFailure);
        answer.set_value(failed);
        return answer.get_future();
    }
};

// Counts sign-ins and sign-outs and keeps redirects without acting on them. It reports no valid
// access token and takeTokensChanged stays false, so a token change reaches the engine only when a
// test calls the stored tokensChanged callback.
class FakeOAuthController final : public IOAuthController {
public:
    ErrorCode startLogin() override {
        ++startLogins;
        return {};
    }
    void refreshTokensAsync(bool) override {}
    // The inverse of refreshRunning: a test sets that flag to hold a refresh open and clears it to
    // let the refresh finish.
    bool isAsyncTokenRefreshDone() override { return !refreshRunning.load(); }
    bool hasValidAccessToken() override { return false; }
    ErrorCode requestLogout(const std::string&, const std::string&) override {
        ++logouts;
        return {};
    }
    void setAsyncTokenRefreshThreshold(std::uint64_t) override {}
    void handleRedirectUri(const std::string& redirect) override { redirects.push_back(redirect); }
    void setLoginCompletedCallback(std::function<void()> callback) override { loginCompleted = std::move(callback); }
    void setTokensChangedCallback(std::function<void()> callback) override { tokensChanged = std::move(callback); }
    bool takeTokensChanged() override { return false; }
    void shutdown() override {}

    int startLogins = 0;
    int logouts = 0;
    std::vector<std::string> redirects;
    std::atomic<bool> refreshRunning{false};
    std::function<void()> loginCompleted;
    // Empty until setTokensChangedCallback is called; calling it before that throws
    // std::bad_function_call.
    std::function<void()> tokensChanged;
};

// Owns the objects it hands out by reference, so it has to outlive the engine that uses them.
class FakeProvider final : public IHollinServiceProvider {
public:
    // The in-memory store takes the place of the system keychain. Storage is initialised here, so
    // a test can store tokens right away.
    FakeProvider() : storage(timestamps, "Qorvane", "", std::make_unique<InMemorySecureStorage>()) {
        storage.init(2);
    }
    ErrorCode shutdown() override { return {}; }
    // The qualified name is needed: inside the class a bare getCryptoProvider() would find this
    // method and call itself without end. The same holds for getPlatformSupport below.
    ICryptoProvider& getCryptoProvider() override { return Brannor::Velk::getCryptoProvider(); }
    IPlatformSupport& getPlatformSupport() override { return Brannor::Velk::getPlatformSupport(); }
    ITransfer& getTransfer() override { return transfer; }
    IStorage& getStorage() override { return storage; }
    ITimestampProvider& getTimestampProvider() override { return timestamps; }
    ILauncher& getLauncher() override { return launcher; }
    // The same object is returned by getServerEnvironment, so a change made through one is seen
    // through the other.
    IServerURLProvider& getServerUrlProvider() override { return environment; }
    IOAuthController* getOAuthController() override { return &controller; }
    void setup() override {}
    ISequenceDiagramLogger& getSequenceDiagramLogger() override { return sequence; }
    ServerEnvironment& getServerEnvironment() override { return environment; }
    MainLoopWakeup& getMainLoopWakeup() override { return wakeup; }

    MainLoopWakeup wakeup;
    FakeTimestamps timestamps;
    FakeTransfer transfer;
    // Has to stay below timestamps, which its constructor takes: members are built in the order of
    // their declaration.
    StorageImpl storage;
    FakeLauncher launcher;
    ServerEnvironment environment;
    FakeOAuthController controller;
    NullSequenceDiagramLogger sequence;
};

// The desktop app's handle, recording what the engine sends.
class RecordingGui final : public IGuiClient {
public:
    ErrorCode updateNotificationState(const NotificationsState&) override { return record("updatenotificationstate"); }
    // Launches go to a list of their own and do not appear in sent. The options are stored before
    // launchResult is returned, so a launch that fails is recorded too.
    ErrorCode launchDesktopAppViaProxy(const DesktopAppLaunchOptions& options) override {
        launches.push_back(options);
        return launchResult;
    }
    ErrorCode launchDesktopAppAndWait(const DesktopAppLaunchOptions& options, const bool&) override {
        launches.push_back(options);
        return launchResult;
    }
    // Recorded twice: sent shows its place among the other messages, logoutValues the value it
    // carried.
    ErrorCode logoutResponse(const LogoutResponse& response) override {
        logoutValues.push_back(response.value);
        return record("logoutResponse");
    }
    ErrorCode loginInProgress() override { return record("loginInProgress"); }
    ErrorCode loginStatusChanged(const HollinUIState&) override { return record("loginStatusChanged"); }
    // The flag becomes part of the recorded text, so one comparison of sent covers both the order
    // and the values.
    ErrorCode internetStatus(bool online) override { return record(online ? "internetStatus true" : "internetStatus false"); }
    ErrorCode retryPendingConsumesResponse() override { return record("retryPendingConsumesResponse"); }
    ErrorCode loginPressedResponse(bool success) override {
        return record(success ? "loginPressedResponse true" : "loginPressedResponse false");
    }
    ErrorCode loginPressedResponse() override { return record("loginPressedResponse"); }
    ErrorCode protocolHandlerResponse(bool success) override {
        return record(success ? "protocolHandlerResponse true" : "protocolHandlerResponse false");
    }
    ErrorCode connectResponse(const HollinUIState&) override { return record("connectResponse"); }

    std::vector<std::string> sent;
    std::vector<DesktopAppLaunchOptions> launches;
    std::vector<bool> logoutValues;
    ErrorCode launchResult;

private:
    // Reports success for whatever is recorded; a test can make only the launches fail, through
    // launchResult.
    ErrorCode record(const std::string& what) {
        sent.push_back(what);
        return {};
    }
};

class NoShell final : public IVelkServiceApp {
public:
    void shutdownForInstallationCancelled() override {}
};

class EngineTest : public ::testing::Test {
protected:
    // Sets the handle without calling guiConnected; tests that need a connected app make that call
    // themselves.
    EngineTest() { engine.setGuiClient(gui, false); }

    // A refresh token and a user but no access token. That is enough for loggedInState to become
    // 1; the sign-out test adds an access token itself.
    OAuthTokens someTokens() const {
        OAuthTokens tokens;
        tokens.refreshToken = "refresh";
        tokens.userDisplayName = "Ada Tester";
        tokens.userEmail = "ada@example.test";
        return tokens;
    }

    // The order matters: the temporary environment exists before the provider opens its storage,
    // and the provider and shell exist before the engine that is built from them. Destruction runs
    // the other way, so the engine goes first.
    TempEnvironment env;
    LogCapture log;
    FakeProvider provider;
    NoShell shell;
    std::shared_ptr<RecordingGui> gui = std::make_shared<RecordingGui>();
    Hollin engine{provider, shell};
};

// A start that fails must not count as pending, or canTerminate would hold the service for an app
// that is not coming. A start that works does hold it, until the app has connected and left again.
TEST_F(EngineTest, FailedDesktopAppStartLeavesNoLaunchPending) {
    gui->launchResult = makeVelkCode(VelkErrorStartingQorvane);
    engine.openDesktopApp();
    EXPECT_FALSE(engine.isLaunchPending());
    EXPECT_TRUE(engine.canTerminate({}));

    gui->launchResult = {};
    engine.openDesktopApp();
    // The failed launch was recorded as well, so the successful one is the second entry.
    ASSERT_EQ(gui->launches.size(), 2U);
    EXPECT_TRUE(gui->launches[1].fromService);
    EXPECT_FALSE(gui->launches[1].minVersionWarning);
    EXPECT_TRUE(engine.isLaunchPending());
    EXPECT_FALSE(engine.canTerminate({})) << "a started app is waited for";
    engine.guiConnected();
    EXPECT_FALSE(engine.isLaunchPending());
    engine.guiDisconnected();
    EXPECT_TRUE(engine.canTerminate({}));
}

TEST_F(EngineTest, LaunchedAppThatDoesNotConnectIsWaitedForALaunchsWaitOnly) {
    engine.openDesktopApp();
    // One second before the limit the launch still blocks termination; the single second added
    // further down reaches the limit exactly and ends the wait.
    provider.timestamps.value += kDesktopAppLaunchWaitSeconds - 1;
    EXPECT_FALSE(engine.canTerminate({}));
    EXPECT_TRUE(engine.isLaunchPending());
    FakeWallClock wall;
    wall.value += 250'000'000;
    LoopDeadlines deadlines(wall);
    engine.noteNextChecks(deadlines);
    // One second of the wait is left and the wall clock stands 250 ms into its second, so 1000 -
    // 250 = 750 ms remain. The expected 770 ms lies 20 ms beyond that, so the loop wakes after the
    // second has turned and not just before it.
    EXPECT_EQ(deadlines.wait(), std::chrono::milliseconds(770)) << "the loop looks again when the wait ends";

    provider.timestamps.value += 1;
    EXPECT_TRUE(engine.canTerminate({}));
    EXPECT_FALSE(engine.isLaunchPending());
    EXPECT_FALSE(engine.hasBackgroundWork());
    EXPECT_TRUE(log.contains("warning|The launched desktop app has not connected within 30s: no longer waiting for it"));

    // A new launch waits anew.
    engine.openDesktopApp();
    EXPECT_FALSE(engine.canTerminate({}));
}

TEST_F(EngineTest, CanTerminateWaitsForClientsAndARunningRefresh) {
    ClientInfo client;
    client.senderID = "ipc://a";
    engine.connect(client);
    // Connecting again with the same senderID must not add a second client. One disconnect
    // therefore clears it, and the next one finds no session and logs a warning.
    engine.connect(client);
    EXPECT_EQ(engine.getRuntimeState().clients.size(), 1U);
    EXPECT_FALSE(engine.canTerminate({}));
    engine.disconnect("ipc://a");
    EXPECT_FALSE(engine.getRuntimeState().hasProductClients);
    engine.disconnect("ipc://a");
    EXPECT_TRUE(log.contains("warning|Can't find session for client ipc://a"));
    // With no client left, the refresh alone decides what canTerminate returns.
    provider.controller.refreshRunning = true;
    EXPECT_FALSE(engine.canTerminate({}));
    provider.controller.refreshRunning = false;
    EXPECT_TRUE(engine.canTerminate({}));
}

TEST_F(EngineTest, WarningsAreShownStartedForOrDismissed) {
    // A sender that never connected gets an error, and the warning state stays as it was.
    EXPECT_EQ(engine.showMinimumVersionWarning("ipc://nobody").value, 4);
    EXPECT_FALSE(engine.uiState().getNotificationsState().showMinimumVersionWarning);

    ClientInfo client;
    client.senderID = "ipc://old";
    client.applicationName = "Old Product";
    engine.connect(client);
    // No desktop app is connected yet, so the warning makes the engine start one, with
    // minVersionWarning set in the launch options. The client's application name goes into the UI
    // state for the app to show.
    EXPECT_FALSE(engine.showMinimumVersionWarning("ipc://old").failed());
    ASSERT_EQ(gui->launches.size(), 1U);
    EXPECT_TRUE(gui->launches[0].minVersionWarning);
    EXPECT_TRUE(log.contains("info|Launching QOR to show minimum version warning"));
    EXPECT_EQ(engine.uiState().getUIState().coreState.clientAppName, "Old Product");
    // Unlike openDesktopApp, a start made to show a warning is not counted as a pending launch.
    EXPECT_FALSE(engine.isLaunchPending());

    const NotificationsState before = engine.uiState().getNotificationsState();
    // An argument of 7 leaves the notifications untouched, while 1 below clears the minimum
    // version warning.
    engine.dismissWarning(7);
    EXPECT_EQ(engine.uiState().getNotificationsState(), before);
    engine.dismissWarning(1);
    EXPECT_FALSE(engine.uiState().getNotificationsState().showMinimumVersionWarning);

    engine.pushUiStateOrLaunchDesktopApp({});
    EXPECT_EQ(gui->launches.size(), 1U) << "nothing to show: nothing started";
    engine.guiConnected();
    NotificationsState noInternet;
    noInternet.nointernetwarning = true;
    // With an app connected, the new state goes out to it as a message.
    engine.updateUiStateAndShow(noInternet);
    EXPECT_EQ(gui->sent.back(), "updatenotificationstate");
    engine.guiDisconnected();
    // The notifications fall back to their defaults when the app leaves, so the warning raised
    // above does not carry over to the next connection.
    EXPECT_EQ(engine.uiState().getNotificationsState(), NotificationsState{});
}

TEST_F(EngineTest, UnchangedInternetStateIsSentEverySecondProbe) {
    engine.guiConnected();
    // Drops what connecting may have sent, so that only messages caused by the probes are
    // compared.
    gui->sent.clear();
    // Three probes that all find the connection up give two messages, which fits one for the
    // first, none for the second and one for the third.
    for (int i = 0; i < 3; ++i) engine.checkInternetConnection();
    EXPECT_EQ(gui->sent, (std::vector<std::string>{"internetStatus true", "internetStatus true"}));
}

TEST_F(EngineTest, SignInOfflineOrWithAPendingUri) {
    engine.registerUriCommands();
    provider.transfer.online = false;
    // Offline, no sign-in is started and the URI is answered with false, but it is kept as
    // pending. Once the connection is back, loginPressed runs it again, which is why startLogins
    // then stands at 1.
    engine.handleProtocolHandlerUri("net-brannor-qorvane://signin");
    EXPECT_EQ(provider.controller.startLogins, 0);
    EXPECT_EQ(gui->sent, (std::vector<std::string>{"internetStatus false", "loginPressedResponse",
                                                   "protocolHandlerResponse false"}));
    EXPECT_TRUE(engine.pendingUri());

    provider.transfer.online = true;
    engine.loginPressed();
    EXPECT_EQ(provider.controller.startLogins, 1) << "the pending sign-in ran again";
    EXPECT_TRUE(engine.isBrowserSignInStarted());
    // The exit delay is 300 s while a sign-in in the browser is open, so the service is still
    // there when the redirect arrives. Handling the redirect brings it back to 10.
    EXPECT_EQ(engine.getExitDelaySeconds(), 300);

    engine.handleProtocolHandlerUri("net-brannor-qorvane://login/?code=c0de&state=s");
    // The controller gets only the query, from the question mark on; the scheme, the host and the
    // slash are cut off.
    ASSERT_EQ(provider.controller.redirects, (std::vector<std::string>{"?code=c0de&state=s"}));
    EXPECT_FALSE(engine.pendingUri());
    EXPECT_FALSE(engine.isBrowserSignInStarted());
    EXPECT_EQ(engine.getExitDelaySeconds(), 10);

    // This form has no slash after "login". It is answered with false and, unlike the offline
    // sign-in above, not kept for later.
    engine.handleProtocolHandlerUri("net-brannor-qorvane://login?code=c0de&state=s");
    EXPECT_EQ(gui->sent.back(), "protocolHandlerResponse false");
    EXPECT_FALSE(engine.pendingUri());
    // The code of a redirect must not show up in the log, whichever of the two forms brought it.
    EXPECT_FALSE(log.anyLineContains("c0de"));
}

TEST_F(EngineTest, TokensChangedOnAWorkerReachTheStateOnlyInTheNextPass) {
    engine.registerUriCommands();
    provider.controller.setTokensChangedCallback([this] { engine.onTokensChanged(); });
    // Stored before the callback runs, because the engine takes the signed-in state and the user
    // name from storage.
    provider.storage.storeTokens(someTokens());
    std::thread worker([this] { provider.controller.tokensChanged(); });
    // After join the callback has surely run, so a loggedInState of 0 shows that it did not touch
    // the state itself. The change is applied by processTokenChanges, and only once the controller
    // reports the refresh as done.
    worker.join();
    EXPECT_EQ(engine.getRuntimeState().loggedInState, 0);

    provider.controller.refreshRunning = true;
    engine.processTokenChanges();
    EXPECT_EQ(engine.getRuntimeState().loggedInState, 0) << "held back while the worker still runs";
    provider.controller.refreshRunning = false;
    engine.processTokenChanges();
    EXPECT_EQ(engine.getRuntimeState().loggedInState, 1);
    EXPECT_EQ(engine.getRuntimeState().userName, "Ada Tester");
    EXPECT_TRUE(gui->sent.empty()) << "a change to signed-in is told by the completed sign-in";
}

TEST_F(EngineTest, SignOutWithoutTokensSendsNothingToTheProviderButAnswers) {
    // With no tokens stored there is nothing to sign out of at the provider, yet the desktop app
    // still gets its answer.
    engine.logoutPressed(true);
    EXPECT_EQ(provider.controller.logouts, 0);
    EXPECT_EQ(gui->sent, (std::vector<std::string>{"logoutResponse"}));
    EXPECT_EQ(gui->logoutValues, (std::vector<bool>{true}));

    OAuthTokens tokens = someTokens();
    tokens.accessToken = "access";
    provider.storage.storeTokens(tokens);
    // Storing tokens does not change the engine's state by itself; this call makes it read them.
    engine.updateLoggedInState();
    // Drops the earlier messages, so that the comparison below covers the second sign-out alone.
    gui->sent.clear();
    engine.logoutPressed(true);
    EXPECT_EQ(provider.controller.logouts, 1);
    // Revoking fails here, as every HTTP request of the fake transfer does. Sign-out has to go on
    // regardless: the tokens are deleted, the app hears of the new status before it gets the
    // response, and the failure is left as a log line.
    EXPECT_FALSE(provider.storage.loadTokens());
    EXPECT_EQ(gui->sent, (std::vector<std::string>{"loginStatusChanged", "logoutResponse"}));
    EXPECT_TRUE(log.anyLineContains("Revoking the NVRT token did not succeed"));
}

}  // namespace
}  // namespace Brannor::Velk::Testing
