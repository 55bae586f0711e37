#include "HeadlessBrowser.h"
#include "HollinProcess.h"

#include "ServiceTestSupport.h"
#include "StandinProcess.h"
#include "TempEnvironment.h"
#include "foundation/process/ProcessLookup.h"
#include "foundation/storage/KeychainSecureStorage.h"
#include "ipc/IPCAddress.h"
#include "ipc/service/ProtocolHandlerReceiverSocket.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>

namespace Brannor::Velk {
// Found by the test framework through the argument's namespace.
void PrintTo(const UserLoginInfo& info, std::ostream* out) {
    *out << '"' << info.username << "\" <" << info.email << '>';
}
}  // namespace Brannor::Velk

namespace Brannor::Velk::Testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kLimit = 30s;

// A user of the stand-in's identity provider.
nlohmann::json userOfProvider(const std::string& id, const std::string& givenName = {},
                              const std::string& familyName = {}, const std::string& email = {}) {
    return {{"id", id}, {"givenName", givenName}, {"familyName", familyName}, {"email", email}};
}

// The desktop app as a scripted peer: every message it receives is kept in order.
class DesktopAppPeer {
public:
    DesktopAppPeer() : socket_("ipc://TestQorvane", IPCEndpointType::PairConnect, guiServiceAddress()) {}

    std::optional<HollinUIState> connect() {
        socket_.send("connect", {{"protocolVersion", 1}, {"minProtocolVersion", 1}});
        const IPCMessageData* reply = waitFor("connectResponse");
        if (!reply) return std::nullopt;
        return fromJson<HollinUIState>(reply->payload, ProtocolVersion{0, 1});
    }
    void send(const std::string& type, const nlohmann::json& payload = nullptr) { socket_.send(type, payload); }
    // The first message of that type at or after the start index, waiting for it.
    const IPCMessageData* waitFor(const std::string& type, std::chrono::milliseconds limit = kLimit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            for (std::size_t i = from_; i < received.size(); ++i)
                if (received[i].messageType == type) return &received[i];
            if (std::chrono::steady_clock::now() >= end) return nullptr;
            if (auto next = socket_.next(100ms)) received.push_back(std::move(*next));
        }
    }
    // Takes what else arrives for a while.
    void drain(std::chrono::milliseconds time) {
        const auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end)
            if (auto next = socket_.next(50ms)) received.push_back(std::move(*next));
    }
    // Later waits look only at messages from here on.
    void mark() { from_ = received.size(); }
    std::vector<std::string> typesSinceMark() const {
        std::vector<std::string> types;
        for (std::size_t i = from_; i < received.size(); ++i) types.push_back(received[i].messageType);
        return types;
    }

    std::vector<IPCMessageData> received;

private:
    ScriptedPeer socket_;
    std::size_t from_ = 0;
};

class SignInProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        standin_ = StandinProcess::start(error);
        ASSERT_TRUE(standin_) << error;
        env.setVariable("BRANNOR_VELK_DISCOVERY_TEMPLATE", standin_->discoveryTemplate());
        env.setVariable("BRANNOR_VELK_PROBE_HOST", standin_->probeHost());
        env.setVariable("BRANNOR_VELK_EXTRA_CA_FILE", StandinProcess::caFile());
        // The browser: the headless one, as xdg-open.
        const std::string bin = env.root() + "/bin";
        fs::create_directories(bin);
        fs::create_symlink(buildPath("tools/headless-browser/velk-headless-browser"), bin + "/xdg-open");
        const char* path = std::getenv("PATH");
        env.setVariable("PATH", bin + ":" + (path ? path : "/usr/bin:/bin"));
    }
    void TearDown() override { removeSecret(); }

    // Staging: no other test program signs in there, and the tests of this one never run at the
    // same time (see CMakeLists.txt), since the service has one Secret Service entry per environment.
    void useEnvironment(const std::string& name, const std::string& suffix) {
        fs::create_directories(appFolder());
        writeFile(appFolder() + "/settings.json", "{\"environmentType\":\"" + name + "\",\"exitPeriodKeepAlive\":1}");
        suffix_ = suffix;
        removeSecret();
    }
    std::string appFolder() const { return env.dataHome() + "/Brannor/Qorvane"; }
    std::string dataFolder() const { return appFolder() + "/Data" + suffix_; }
    // The service's Secret Service entry of the environment.
    std::string credentialTarget() const { return "Brannor Qorvane" + suffix_; }
    std::optional<std::string> storedRefreshToken() {
        std::optional<std::string> value;
        KeychainSecureStorage store;
        // A missing entry is an error of its own kind: nothing stored.
        store.getSecret(credentialTarget(), value);
        return value;
    }
    void removeSecret() {
        KeychainSecureStorage store;
        store.removeSecret(credentialTarget());
    }

    std::unique_ptr<HollinProcess> startRunning() {
        fs::remove(hollinLogFile());
        auto process = std::make_unique<HollinProcess>(std::vector<std::string>{},
                                                       env.root() + "/stderr" + std::to_string(++runs_));
        EXPECT_TRUE(waitUntil([] { return readHollinLog().find("Running - waiting") != std::string::npos; }, kLimit))
            << readHollinLog();
        return process;
    }

    nlohmann::json identity() {
        httplib::Result result = standinClient()->Get("/_control/identity");
        if (!result || result->body.empty()) return nullptr;
        return nlohmann::json::parse(result->body);
    }
    // Settings of the identity provider, such as the user who signs in next.
    void setIdentity(const nlohmann::json& settings) {
        httplib::Result result = standinClient()->Post("/_control/identity", settings.dump(), "application/json");
        ASSERT_TRUE(result && result->status == 204) << settings.dump();
    }
    // The refresh token revoked at the provider, as a sign-out elsewhere would.
    void revokeAtProvider(const std::string& refreshToken) {
        httplib::Result result = standinClient()->Post(
            "/oidc/revoke", {{"Host", "staging.localhost"}},
            httplib::Params{{"client_id", "brannor-qorvane"}, {"token", refreshToken}});
        ASSERT_TRUE(result && result->status == 200);
    }

    // The browser keeps the pages it is asked to open, for the test to sign in on them later,
    // as a user who leaves a sign-in tab open would.
    void holdBrowserPages() {
        const std::string browser = env.root() + "/bin/xdg-open";
        fs::remove(browser);
        writeFile(browser, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + heldPagesFile() + "'\n");
        fs::permissions(browser, fs::perms::owner_all);
    }
    std::vector<std::string> heldPages() const {
        std::vector<std::string> pages;
        std::istringstream lines(readFile(heldPagesFile()));
        for (std::string line; std::getline(lines, line);) pages.push_back(line);
        return pages;
    }
    // Signs in on a held page and hands the redirect to the service.
    void signInOn(const std::string& page) {
        const auto result = HeadlessBrowser::followToAppRedirect(page, StandinProcess::caFile());
        ASSERT_TRUE(result.ok) << result.error;
        ASSERT_FALSE(sendProtocolHandlerUri(result.appUri).failed());
    }
    std::size_t tokenRequests(const std::string& grant) {
        std::size_t count = 0;
        for (const StandinRequest& request : standin_->requestsTo("/oidc/token"))
            if (request.body.find("grant_type=" + grant) != std::string::npos) ++count;
        return count;
    }
    StandinProcess& standin() { return *standin_; }
    // A sign-in on the running service with the app connected; the state it then sends.
    std::optional<HollinUIState> signInWithTheApp() {
        DesktopAppPeer app;
        if (!app.connect()) return std::nullopt;
        app.send("loginPressed");
        const IPCMessageData* changed = app.waitFor("loginStatusChanged");
        app.send("disconnect");
        if (!changed) return std::nullopt;
        return fromJson<HollinUIState>(changed->payload, ProtocolVersion{0, 1});
    }

    // Every log file of the service and the browser, whole.
    std::string allLogs() const {
        std::string text;
        for (const auto& entry : fs::recursive_directory_iterator(appFolder() + "/Logs"))
            if (entry.is_regular_file()) text += readFile(entry.path().string());
        return text;
    }

    TempEnvironment env;

private:
    std::unique_ptr<httplib::SSLClient> standinClient() {
        auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", standin_->port());
        client->set_ca_cert_path(StandinProcess::caFile().c_str());
        client->enable_server_certificate_verification(true);
        return client;
    }
    std::string heldPagesFile() const { return env.root() + "/browser-pages"; }

    std::unique_ptr<StandinProcess> standin_;
    std::string suffix_;
    int runs_ = 0;
};

// Sign-in in the browser, a restart that refreshes, replayed and refused redirects, sign-out.
TEST_F(SignInProcessTest, SignInRefreshAndSignOutEndToEnd) {
    useEnvironment("staging", "_staging");
    auto service = startRunning();
    std::string redirect;
    {
        DesktopAppPeer app;
        std::optional<HollinUIState> state = app.connect();
        ASSERT_TRUE(state);
        EXPECT_EQ(state->coreState.loggedInState, 0);
        app.mark();
        app.send("loginPressed");
        const IPCMessageData* changed = app.waitFor("loginStatusChanged");
        ASSERT_TRUE(changed) << readHollinLog();
        std::optional<HollinUIState> signedIn = fromJson<HollinUIState>(changed->payload, ProtocolVersion{0, 1});
        ASSERT_TRUE(signedIn);
        EXPECT_EQ(signedIn->coreState.loggedInState, 1);
        EXPECT_EQ(signedIn->coreState.userLoginInfo.username, "Ada Tester");
        EXPECT_EQ(signedIn->coreState.userLoginInfo.email, "ada.tester@example.test");
        ASSERT_TRUE(app.waitFor("protocolHandlerResponse"));
        app.drain(500ms);
        const std::vector<std::string> types = app.typesSinceMark();
        const auto progress = std::find(types.begin(), types.end(), "loginInProgress");
        const auto status = std::find(types.begin(), types.end(), "loginStatusChanged");
        EXPECT_LT(progress, status);
        EXPECT_EQ(std::count(types.begin(), types.end(), "loginStatusChanged"), 1);

        const nlohmann::json seen = identity();
        ASSERT_EQ(seen["exchanges"].size(), 1U) << seen.dump();
        EXPECT_TRUE(seen["exchanges"][0]["s256Valid"].get<bool>());
        EXPECT_EQ(seen["authorizations"][0]["codeChallengeMethod"], "S256");
        const std::string refresh = seen["refreshTokens"][0]["token"];
        EXPECT_EQ(storedRefreshToken(), refresh);
        const std::string accessFile = readFile(dataFolder() + "/access.txt");
        EXPECT_NE(accessFile.find(seen["idTokens"][0].get<std::string>()), std::string::npos);
        EXPECT_NE(accessFile.find("Ada Tester"), std::string::npos);
        EXPECT_NE(accessFile.find("ada.tester@example.test"), std::string::npos);
        EXPECT_EQ(accessFile.find(refresh), std::string::npos);
        EXPECT_EQ(accessFile.find(seen["accessTokens"][0].get<std::string>()), std::string::npos);

        // The hand-over endpoint takes one sender at a time: the browser's lingering one goes first.
        ASSERT_TRUE(waitUntil([] { return !isProcessRunning("velk-headless-browser"); }, kLimit));
        // The same redirect again, an unknown state and a refusal: no further token request.
        const std::string code = seen["codes"][0]["code"];
        const std::string oauthState = seen["codes"][0]["state"];
        redirect = "net-brannor-qorvane://login/?code=" + code + "&state=" + oauthState;
        for (const std::string& uri :
             {redirect, "net-brannor-qorvane://login/?code=" + code + "&state=unknown",
              "net-brannor-qorvane://login/?error=access_denied&state=" + oauthState}) {
            app.mark();
            ASSERT_FALSE(sendProtocolHandlerUri(uri).failed());
            ASSERT_TRUE(app.waitFor("protocolHandlerResponse")) << uri << readHollinLog();
        }
        EXPECT_EQ(tokenRequests("authorization_code"), 1U);
        app.send("disconnect");
    }
    ASSERT_EQ(service->waitForExit(kLimit), 0) << readHollinLog();
    const std::string firstRunLog = allLogs();

    // A restart with the stored tokens: the desktop app's connect refreshes them once.
    service = startRunning();
    {
        DesktopAppPeer app;
        std::optional<HollinUIState> state = app.connect();
        ASSERT_TRUE(state);
        EXPECT_EQ(state->coreState.loggedInState, 1);
        EXPECT_EQ(state->coreState.userLoginInfo.username, "Ada Tester");
        EXPECT_EQ(tokenRequests("refresh_token"), 1U);

        app.mark();
        app.send("logoutPressed", {{"value", true}});
        const IPCMessageData* response = app.waitFor("logoutResponse");
        ASSERT_TRUE(response);
        EXPECT_TRUE(response->payload.value("value", false));
        const nlohmann::json seen = identity();
        ASSERT_EQ(seen["endSessions"].size(), 1U) << seen.dump();
        EXPECT_EQ(seen["endSessions"][0]["idTokenHint"], seen["idTokens"].back());
        EXPECT_EQ(seen["endSessions"][0]["authorization"],
                  "Bearer " + seen["accessTokens"].back().get<std::string>());
        ASSERT_EQ(seen["revocations"].size(), 1U);
        EXPECT_EQ(seen["revocations"][0], seen["refreshTokens"].back()["token"]);
        EXPECT_FALSE(fs::exists(dataFolder() + "/access.txt"));
        EXPECT_FALSE(storedRefreshToken().has_value());
        app.send("disconnect");
    }
    ASSERT_EQ(service->waitForExit(kLimit), 0);

    // No log line holds a token or the code.
    const std::string logs = firstRunLog + allLogs();
    const nlohmann::json seen = identity();
    std::vector<std::string> secrets{seen["codes"][0]["code"].get<std::string>()};
    for (const auto& token : seen["accessTokens"]) secrets.push_back(token);
    for (const auto& token : seen["idTokens"]) secrets.push_back(token);
    for (const auto& token : seen["refreshTokens"]) secrets.push_back(token["token"]);
    for (const std::string& secret : secrets) EXPECT_EQ(logs.find(secret), std::string::npos) << secret;
    EXPECT_EQ(logs.find("Bearer"), std::string::npos);
    EXPECT_NE(logs.find("Access token received"), std::string::npos);
}

// After a sign-in: a provider that fails for now keeps it, a refusal ends it with the expiry record.
TEST_F(SignInProcessTest, TransientRefreshFailuresKeepTheSignInAndARefusalEndsIt) {
    useEnvironment("staging", "_staging");
    auto service = startRunning();
    {
        DesktopAppPeer app;
        ASSERT_TRUE(app.connect());
        app.send("loginPressed");
        ASSERT_TRUE(app.waitFor("loginStatusChanged")) << readHollinLog();
        app.send("disconnect");
    }
    ASSERT_EQ(service->waitForExit(kLimit), 0);

    struct Fault {
        StandinFault fault;
        bool keeps;
    };
    const std::vector<Fault> faults{
        {{.path = "/oidc/token", .status = 500, .body = "<html>busy</html>", .contentType = "text/html"}, true},
        {{.path = "/oidc/token", .drop = true}, true},
        {{.path = "/oidc/token",
          .status = 400,
          .body = "{\"error\":\"invalid_grant\",\"error_description\":\"revoked\"}"},
         false},
    };
    for (const Fault& f : faults) {
        standin().clearFaults();
        standin().addFault(f.fault);
        service = startRunning();
        {
            DesktopAppPeer app;
            std::optional<HollinUIState> state = app.connect();
            ASSERT_TRUE(state);
            EXPECT_EQ(state->coreState.loggedInState, f.keeps ? 1 : 0) << f.fault.status;
            EXPECT_EQ(fs::exists(dataFolder() + "/access.txt"), f.keeps);
            EXPECT_EQ(storedRefreshToken().has_value(), f.keeps);
            EXPECT_EQ(fs::exists(dataFolder() + "/expiryinfo.txt"), !f.keeps);
            app.send("disconnect");
        }
        ASSERT_EQ(service->waitForExit(kLimit), 0);
    }
}

// Two "signin" commands from web pages leave two sign-in pages open: the second signs in Ada, the
// first, signed in later, another user; then a refresh brings a new name. The app is sent each one.
TEST_F(SignInProcessTest, AnotherUserOrANewNameWhileSignedInReachesTheApp) {
    useEnvironment("staging", "_staging");
    holdBrowserPages();
    auto service = startRunning();
    DesktopAppPeer app;
    ASSERT_TRUE(app.connect());
    for (std::size_t pages = 1; pages <= 2; ++pages) {
        app.mark();
        ASSERT_FALSE(sendProtocolHandlerUri("net-brannor-qorvane://signin").failed());
        ASSERT_TRUE(app.waitFor("protocolHandlerResponse")) << readHollinLog();
        ASSERT_TRUE(waitUntil([&] { return heldPages().size() == pages; }, kLimit));
    }
    const auto userInLastPush = [&app]() -> std::optional<UserLoginInfo> {
        if (!app.waitFor("protocolHandlerResponse")) return std::nullopt;
        app.drain(300ms);
        const std::vector<std::string> types = app.typesSinceMark();
        EXPECT_EQ(std::count(types.begin(), types.end(), "loginStatusChanged"), 1) << ::testing::PrintToString(types);
        const IPCMessageData* changed = app.waitFor("loginStatusChanged", 0ms);
        if (!changed) return std::nullopt;
        const auto state = fromJson<HollinUIState>(changed->payload, ProtocolVersion{0, 1});
        if (!state || state->coreState.loggedInState != 1) return std::nullopt;
        return state->coreState.userLoginInfo;
    };

    app.mark();
    signInOn(heldPages()[1]);
    EXPECT_EQ(userInLastPush(), (UserLoginInfo{"Ada Tester", "ada.tester@example.test"}));

    // The other page, signed in as another user whose access token runs out at once.
    setIdentity({{"user", userOfProvider("standin-user-0002", "Bea", "Other", "bea.other@example.test")},
                 {"accessTokenLifetime", 0}});
    app.mark();
    signInOn(heldPages()[0]);
    EXPECT_EQ(userInLastPush(), (UserLoginInfo{"Bea Other", "bea.other@example.test"})) << readHollinLog();
    const std::string accessFile = readFile(dataFolder() + "/access.txt");
    EXPECT_NE(accessFile.find("bea.other@example.test"), std::string::npos);
    EXPECT_EQ(accessFile.find("Ada"), std::string::npos);

    // The user's name changes at the provider; the app's next connect refreshes the tokens.
    setIdentity({{"user", userOfProvider("standin-user-0002", "Bea", "Renamed", "bea.renamed@example.test")},
                 {"accessTokenLifetime", 3600}});
    app.mark();
    std::optional<HollinUIState> state = app.connect();
    ASSERT_TRUE(state);
    EXPECT_EQ(tokenRequests("refresh_token"), 1U);
    const UserLoginInfo renamed{"Bea Renamed", "bea.renamed@example.test"};
    EXPECT_EQ(state->coreState.userLoginInfo, renamed);
    const IPCMessageData* pushed = app.waitFor("loginStatusChanged", 0ms);
    ASSERT_TRUE(pushed) << ::testing::PrintToString(app.typesSinceMark());
    const std::optional<HollinUIState> pushedState = fromJson<HollinUIState>(pushed->payload, ProtocolVersion{0, 1});
    ASSERT_TRUE(pushedState);
    EXPECT_EQ(pushedState->coreState.userLoginInfo, renamed);
    app.send("disconnect");
    ASSERT_EQ(service->waitForExit(kLimit), 0) << readHollinLog();
}

// Sign-in data that cannot be used any more is found at start or when the app connects, deleted,
// and the app is shown the signed-out state.
TEST_F(SignInProcessTest, UnusableStoredSignInIsResetAtStartOrConnect) {
    useEnvironment("staging", "_staging");
    // A user without name or e-mail: only the state itself tells the app that the sign-in ended.
    setIdentity({{"user", userOfProvider("standin-user-0003")}});
    struct Case {
        const char* name;
        std::function<void(const std::string& refreshToken)> spoil;
        const char* logLine;
        std::size_t refreshRequests;  // also: the service ran signed in until the refresh was refused
    };
    const std::vector<Case> cases{
        {"refresh token of an older format",
         [this](const std::string&) {
             KeychainSecureStorage store;
             ASSERT_FALSE(store.setSecret(credentialTarget(), "v1-opaque-refresh-token").failed());
         },
         "1.1 Format refresh token detecting -- resetting", 0},
        {"refresh token revoked at the provider",
         [this](const std::string& refreshToken) { revokeAtProvider(refreshToken); },
         "Invalid refresh token detected -- resetting to Initial state to force sign in", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin().clearRequests();
        auto service = startRunning();
        const std::optional<HollinUIState> signedIn = signInWithTheApp();
        ASSERT_TRUE(signedIn) << readHollinLog();
        EXPECT_EQ(signedIn->coreState.userLoginInfo, UserLoginInfo{});
        ASSERT_EQ(service->waitForExit(kLimit), 0);
        const std::optional<std::string> refreshToken = storedRefreshToken();
        ASSERT_TRUE(refreshToken);
        c.spoil(*refreshToken);

        service = startRunning();
        DesktopAppPeer app;
        std::optional<HollinUIState> state = app.connect();
        ASSERT_TRUE(state);
        EXPECT_EQ(state->coreState.loggedInState, 0);
        EXPECT_FALSE(fs::exists(dataFolder() + "/access.txt"));
        EXPECT_FALSE(storedRefreshToken().has_value());
        EXPECT_EQ(tokenRequests("refresh_token"), c.refreshRequests);
        const std::string log = readHollinLog();
        EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
        EXPECT_EQ(log.find("Logged in state changed: Logged In -> Initial") != std::string::npos,
                  c.refreshRequests == 1)
            << log;
        app.send("disconnect");
        ASSERT_EQ(service->waitForExit(kLimit), 0);
    }
}

// A "signin" from a web page while offline stays pending; the app's Retry answers while still
// offline and runs that sign-in once the connection is back.
TEST_F(SignInProcessTest, RetryRunsThePendingSignInOnceOnline) {
    useEnvironment("staging", "_staging");
    const std::string offlineMarker = appFolder() + "/nointernet";
    writeFile(offlineMarker, "");
    auto service = startRunning();
    DesktopAppPeer app;
    ASSERT_TRUE(app.connect());

    app.mark();
    ASSERT_FALSE(sendProtocolHandlerUri("net-brannor-qorvane://signin").failed());
    const IPCMessageData* answer = app.waitFor("protocolHandlerResponse");
    ASSERT_TRUE(answer) << readHollinLog();
    EXPECT_FALSE(answer->payload.value("value", true));
    EXPECT_TRUE(app.waitFor("loginPressedResponse"));
    app.mark();
    app.send("retryPendingConsumes");
    EXPECT_TRUE(app.waitFor("retryPendingConsumesResponse")) << readHollinLog();
    EXPECT_TRUE(standin().requestsTo("/oidc/authorize").empty());

    fs::remove(offlineMarker);
    app.mark();
    app.send("retryPendingConsumes");
    const IPCMessageData* changed = app.waitFor("loginStatusChanged");
    ASSERT_TRUE(changed) << readHollinLog();
    const std::optional<HollinUIState> signedIn = fromJson<HollinUIState>(changed->payload, ProtocolVersion{0, 1});
    ASSERT_TRUE(signedIn);
    EXPECT_EQ(signedIn->coreState.loggedInState, 1);
    app.drain(300ms);
    const std::vector<std::string> types = app.typesSinceMark();
    EXPECT_EQ(std::count(types.begin(), types.end(), "retryPendingConsumesResponse"), 0);
    EXPECT_EQ(standin().requestsTo("/oidc/authorize").size(), 1U);
    EXPECT_NE(readHollinLog().find(
                  "Sign-in triggered with pending protocol handler URI - retrying protocol handler command"),
              std::string::npos);
    app.send("disconnect");
    ASSERT_EQ(service->waitForExit(kLimit), 0) << readHollinLog();
}

}  // namespace
}  // namespace Brannor::Velk::Testing
