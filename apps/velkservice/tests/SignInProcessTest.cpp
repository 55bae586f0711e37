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

namespace Brannor::Velk::Testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kLimit = 30s;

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

    void useEnvironment(const std::string& name, const std::string& suffix) {
        fs::create_directories(appFolder());
        writeFile(appFolder() + "/settings.json", "{\"environmentType\":\"" + name + "\",\"exitPeriodKeepAlive\":1}");
        suffix_ = suffix;
        removeSecret();
    }
    std::string appFolder() const { return env.dataHome() + "/Brannor/Qorvane"; }
    std::string dataFolder() const { return appFolder() + "/Data" + suffix_; }
    std::optional<std::string> storedRefreshToken() {
        std::optional<std::string> value;
        KeychainSecureStorage store;
        // A missing entry is an error of its own kind: nothing stored.
        store.getSecret("Brannor Qorvane" + suffix_, value);
        return value;
    }
    void removeSecret() {
        KeychainSecureStorage store;
        store.removeSecret("Brannor Qorvane" + suffix_);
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
        httplib::SSLClient client("127.0.0.1", standin_->port());
        client.set_ca_cert_path(StandinProcess::caFile().c_str());
        client.enable_server_certificate_verification(true);
        auto result = client.Get("/_control/identity");
        if (!result || result->body.empty()) return nullptr;
        return nlohmann::json::parse(result->body);
    }
    std::size_t tokenRequests(const std::string& grant) {
        std::size_t count = 0;
        for (const StandinRequest& request : standin_->requestsTo("/oidc/token"))
            if (request.body.find("grant_type=" + grant) != std::string::npos) ++count;
        return count;
    }
    StandinProcess& standin() { return *standin_; }

    // Every log file of the service and the browser, whole.
    std::string allLogs() const {
        std::string text;
        for (const auto& entry : fs::recursive_directory_iterator(appFolder() + "/Logs"))
            if (entry.is_regular_file()) text += readFile(entry.path().string());
        return text;
    }

    TempEnvironment env;

private:
    std::unique_ptr<StandinProcess> standin_;
    std::string suffix_;
    int runs_ = 0;
};

// Sign-in in the browser, a restart that refreshes, replayed and refused redirects, sign-out.
TEST_F(SignInProcessTest, SignInRefreshAndSignOutEndToEnd) {
    useEnvironment("development", "_dev");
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

}  // namespace
}  // namespace Brannor::Velk::Testing
