#pragma once

#include "LogCapture.h"
#include "StandinProcess.h"
#include "TempEnvironment.h"
#include "account/LibCurlTransfer.h"
#include "account/ServerEnvironment.h"
#include "foundation/ITimestampProvider.h"
#include "foundation/IPlatformSupport.h"
#include "foundation/storage/StorageImpl.h"
#include "runtime/ITokenRefresher.h"
#include "runtime/RuntimeService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Brannor::Velk::Testing {

// A clock the test sets; starts at a fixed time.
class FakeClock final : public ITimestampProvider {
public:
    std::int64_t now() const override { return seconds; }
    std::int64_t seconds = 1'800'000'000;
};

// The sign-in controller's refresh as the content service sees it: a forced refresh stays pending
// until the test finishes it.
class FakeTokenRefresher final : public BrannorRuntime::ITokenRefresher {
public:
    bool isAsyncTokenRefreshDone() override { return !pending; }
    void refreshTokensAsync(bool force) override {
        ++refreshCalls;
        if (force) ++forcedRefreshes;
        pending = true;
    }
    bool pending = false;
    int refreshCalls = 0;
    int forcedRefreshes = 0;
};

// A runtime client that records what it is told.
class RecordingRuntimeClient final : public BrannorRuntime::IRuntimeServiceClient {
public:
    ErrorCode onAtrionContentDownloadResult(const AtrionContentDownloadResult& result) override {
        contentResults.push_back(result);
        return {};
    }
    ErrorCode onVersionCheckResult(const VersionCheckResult& result) override {
        versionResults.push_back(result);
        return {};
    }
    std::vector<AtrionContentDownloadResult> contentResults;
    std::vector<VersionCheckResult> versionResults;
};

inline constexpr const char* kClientAddress = "ipc://SynthPro2.10123456789ABCDEF0123456789ABCDEF";

// A request of the product edition Acme Synth Pro 2.1 (perpetual licence) for a language.
AtrionContentRequest contentRequest(std::int32_t requestID, const std::string& language = "en",
                                    const std::string& senderID = kClientAddress);
VersionCheckRequest versionRequest(std::int32_t requestID, const std::string& installedVersion = "2.1.0",
                                   const std::string& senderID = kClientAddress);

// The service with its real transfer, storage (secrets in memory) and server environment, talking
// to a stand-in of the online services in a private home.
class RuntimeServiceTest : public ::testing::Test {
public:  // the table cases of the tests arrange through it
    explicit RuntimeServiceTest(std::int32_t environment = 0) : environmentType_(environment) {}
    void SetUp() override;
    void TearDown() override;

    StandinProcess& standin() { return *standin_; }
    BrannorRuntime::RuntimeService& service() { return *service_; }
    RecordingRuntimeClient& client() { return *client_; }
    // Builds the service anew (as after a restart of the service); the cache stays.
    void restartService();
    // Connects a further client with its own address.
    std::shared_ptr<RecordingRuntimeClient> connectClient(const std::string& senderID);

    // Runs processResults until the condition holds (at most 60 s); false on time-out.
    bool pumpUntil(const std::function<bool()>& condition);
    // Asks for content and pumps until the client has one more answer, which is returned.
    AtrionContentDownloadResult downloadContent(const AtrionContentRequest& request);
    VersionCheckResult checkVersion(const VersionCheckRequest& request);

    // Sign-in states.
    void signIn(const std::string& accessToken, std::int64_t expiresIn = 3600);
    void signInWithoutAccessToken();
    void leaveExpiredSignIn(const std::string& userID, std::int64_t expiryTime);

    // Paths of the cache.
    std::string runtimeFolder() const;
    std::string contentFolder() const;  // "Atrion Content" of the environment
    std::string keyFolder(const std::string& key = "acme-synthpro-2.1") const;
    std::string imagesFolder() const { return contentFolder() + "/images"; }
    std::string appFolder() const;  // the desktop app's folder: marker and simulation files

    // The raw path of the content document of Acme Synth Pro 2.1 for a language.
    static std::string contentPath(const std::string& language = "en");
    // The stand-in answers the next content request(s) for the language with this document.
    void scriptContent(const nlohmann::json& document, const std::string& language = "en", int times = -1);
    void addFault(const StandinFault& fault) { standin_->addFault(fault); }
    // The marker file that makes the transfer report no internet connection.
    void setOffline(bool offline);

    std::vector<StandinRequest> contentGets() const;
    std::vector<StandinRequest> imageGets() const;
    std::vector<StandinRequest> versionGets() const;

    TempEnvironment environment_;
    FakeClock clock_;
    FakeTokenRefresher refresher_;
    std::int32_t environmentType_;
    std::unique_ptr<StandinProcess> standin_;
    std::optional<LibCurlTransfer> transfer_;
    std::optional<StorageImpl> storage_;
    std::optional<ServerEnvironment> serverEnvironment_;
    std::unique_ptr<BrannorRuntime::RuntimeService> service_;
    std::shared_ptr<RecordingRuntimeClient> client_;
};

nlohmann::json readJsonFile(const std::string& path);

}  // namespace Brannor::Velk::Testing
