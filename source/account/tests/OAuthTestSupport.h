#pragma once

#include "AccountTestSupport.h"
#include "HeadlessBrowser.h"
#include "RecordingWakeup.h"
#include "account/JWTCPPValidateImpl.h"
#include "account/LibCurlTransfer.h"
#include "account/OAuthController.h"
#include "account/ServerEnvironment.h"
#include "foundation/crypto/ICryptoProvider.h"
#include "foundation/storage/StorageImpl.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Brannor::Velk::Testing {

// The real time, shifted by what the test sets.
class ShiftedClock final : public ITimestampProvider {
public:
    std::int64_t now() const override { return static_cast<std::int64_t>(std::time(nullptr)) + offset.load(); }
    // Atomic because the refresh worker may read the clock while the test's thread moves it.
    std::atomic<std::int64_t> offset{0};
};

// A browser whose user signs in at once: follows the authorization URL to the app's redirect URI.
class HeadlessBrowserLauncher final : public ILauncher {
public:
    ErrorCode startService() override { return {}; }
    ErrorCode startDesktopApp(const DesktopAppLaunchOptions&) override { return {}; }
    bool isServiceRunning() override { return true; }
    ErrorCode openUrl(const std::string& url) override {
        openedUrls.push_back(url);
        const auto result = HeadlessBrowser::followToAppRedirect(url, StandinProcess::caFile());
        // A failed sign-in adds an empty string, which keeps appUris in step with openedUrls.
        appUris.push_back(result.ok ? result.appUri : std::string());
        return {};
    }
    std::vector<std::string> openedUrls;
    std::vector<std::string> appUris;
};

// The part of a "login" redirect URI that the engine hands to the controller: its last segment.
inline std::string redirectSegment(const std::string& appUri) { return appUri.substr(appUri.rfind('/') + 1); }

// The OAuth configuration of another source with its endpoints changed.
class EditedConfiguration final : public IClientServerAccessData {
public:
    explicit EditedConfiguration(IClientServerAccessData& source) : source_(source) {}
    void getClientServerAccessData(ErrorCode& error, ITransfer& transfer, ClientServerAccessData& data) override {
        source_.getClientServerAccessData(error, transfer, data);
        // The source fills the data first and the changes go on top; an empty tokenEndpoint keeps
        // the source's own. Both fields are read on each call, so a test can change them between
        // requests.
        if (!tokenEndpoint.empty()) data.tokenEndpoint = tokenEndpoint;
        if (invalid) data.valid = false;
    }
    std::string tokenEndpoint;
    bool invalid = false;

private:
    // Not owned: the source has to outlive this object.
    IClientServerAccessData& source_;
};

// The controller wired to the real stand-in, the real transfer and storage with the Secret Service.
class OAuthTest : public StandinTest {
protected:
    void SetUp() override {
        // The skip returns from SetUp, but GoogleTest still calls TearDown, which is why that
        // checks whether controller and storage exist.
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "needs scripts/with-secret-service";
        StandinTest::SetUp();
        TransferOptions options;
        options.documentBounds.maxTransferSeconds = 10;  // a stalled server ends a request quickly
        transfer.emplace(options);
        ASSERT_FALSE(transfer->initialiseTransfer("Hollin").failed());
        ASSERT_FALSE(getCryptoProvider().init().failed());
        // The process ID in the suffix keeps test processes that run at the same time out of each
        // other's stored tokens.
        storage.emplace(clock, "Qorvane", "-oauth-test-" + std::to_string(::getpid()));
        ASSERT_FALSE(storage->init(Production).failed());
        configuration.emplace(environmentSource);
        makeController();
    }
    void TearDown() override {
        // The worker has to be finished before the tokens are cleared; otherwise a refresh still
        // under way could store new ones afterwards.
        if (controller) controller->shutdown();
        controller.reset();
        if (storage) (void)storage->clearTokens();
    }
    void makeController() {
        controller.emplace(*storage, *transfer, getCryptoProvider(), launcher, clock, decoder, *configuration, &wakeup);
        controller->setLoginCompletedCallback([this] { ++loginsCompleted; });
        controller->setTokensChangedCallback([this] {
            // This callback also runs on the refresh worker, so the list is locked here and
            // wherever a test reads it while a worker may run.
            std::lock_guard lock(mutex);
            tokensChangedThreads.push_back(std::this_thread::get_id());
        });
    }

    // A complete browser sign-in; the tokens stored.
    OAuthTokens signIn() {
        EXPECT_FALSE(controller->startLogin().failed());
        EXPECT_FALSE(launcher.appUris.empty());
        if (launcher.appUris.empty()) return {};
        controller->handleRedirectUri(redirectSegment(launcher.appUris.back()));
        const auto tokens = storage->loadTokens();
        EXPECT_TRUE(tokens.has_value());
        return tokens.value_or(OAuthTokens{});
    }

    nlohmann::json identity(const std::string& method = "GET", const std::string& body = {}) {
        httplib::SSLClient client("127.0.0.1", standin().port());
        client.set_ca_cert_path(StandinProcess::caFile().c_str());
        client.enable_server_certificate_verification(true);
        auto result = method == "GET" ? client.Get("/_control/identity")
                                      : client.Post("/_control/identity", body, "application/json");
        if (!result || result->body.empty()) return nullptr;
        return nlohmann::json::parse(result->body);
    }
    // Counts the code exchange too, so the count is 1 after signIn and 2 after one refresh.
    std::size_t tokenRequests() { return standin().requestsTo("/oidc/token").size(); }
    std::string markerPath(const std::string& name) {
        return storage->getAppFilePath(name, StorageLocation::singleUser);
    }

    ShiftedClock clock;
    RecordingWakeup wakeup;  // the main loop's, raised as a refresh ends
    std::optional<LibCurlTransfer> transfer;
    std::optional<StorageImpl> storage;
    ServerEnvironment environmentSource;
    std::optional<EditedConfiguration> configuration;
    JWTCPPValidateImpl decoder;
    HeadlessBrowserLauncher launcher;
    std::optional<OAuthController> controller;

    // Declared after the controller and so destroyed before it. The callbacks use the members
    // below, which is why TearDown resets the controller first.
    std::mutex mutex;
    int loginsCompleted = 0;
    std::vector<std::thread::id> tokensChangedThreads;
};

}  // namespace Brannor::Velk::Testing
