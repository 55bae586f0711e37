#pragma once

#include "LogCapture.h"
#include "ProductRequests.h"
#include "RecordingWakeup.h"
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

// A real storage with faults on demand: every move fails, or the nth write of a content document
// (a ".json" file written whole) from now.
class FaultyStorage final : public IStorage {
public:
    explicit FaultyStorage(IStorage& real) : real_(real) {}
    std::atomic<bool> failMoves{false};
    // 1: the next document write fails, 2: the one after it; 0: none.
    void failDocumentWrite(int nth) { writesUntilFault_ = nth; }

    ErrorCode init(int e) override { return real_.init(e); }
    ErrorCode shutdown() override { return real_.shutdown(); }
    ErrorCode loadSettings(std::string& j) override { return real_.loadSettings(j); }
    ErrorCode storeSettings(const std::string& j) override { return real_.storeSettings(j); }
    ErrorCode loadDiagnosticSettings(std::string& j) override { return real_.loadDiagnosticSettings(j); }
    std::optional<OAuthTokens> loadTokens() override { return real_.loadTokens(); }
    ErrorCode storeTokens(const OAuthTokens& t) override { return real_.storeTokens(t); }
    ErrorCode clearTokens() override { return real_.clearTokens(); }
    ErrorCode storeTokenExpiryInfo(const TokenExpiryInfo& i) override { return real_.storeTokenExpiryInfo(i); }
    std::optional<TokenExpiryInfo> loadTokenExpiryInfo() override { return real_.loadTokenExpiryInfo(); }
    ErrorCode clearTokenExpiryInfo() override { return real_.clearTokenExpiryInfo(); }
    ErrorCode setSecret(const std::string& t, const std::string& v) override { return real_.setSecret(t, v); }
    ErrorCode getSecret(const std::string& t, std::optional<std::string>& v) override { return real_.getSecret(t, v); }
    ErrorCode removeSecret(const std::string& t) override { return real_.removeSecret(t); }
    std::string getAppFilePath(const std::string& n, StorageLocation l) override { return real_.getAppFilePath(n, l); }
    ErrorCode writeAppFile(const std::string& c, const std::string& n) override { return real_.writeAppFile(c, n); }
    void setTokensClearedCallback(std::function<void()> c) override { real_.setTokensClearedCallback(std::move(c)); }
    ErrorCode createDiagnosticReport(const std::string& a, PackReportFunction p, ReportFolderProvider r) override {
        return real_.createDiagnosticReport(a, std::move(p), std::move(r));
    }
    ErrorCode saveJsonFile(const nlohmann::json& j, const std::string& p) override { return real_.saveJsonFile(j, p); }
    ErrorCode loadJsonFile(const std::string& p, nlohmann::json& j) override { return real_.loadJsonFile(p, j); }
    ErrorCode writeBinaryFile(const std::string& p, std::span<const std::uint8_t> b) override {
        if (p.ends_with(".json") && writesUntilFault_ > 0 && --writesUntilFault_ == 0) return errnoError(EIO, "write");
        return real_.writeBinaryFile(p, b);
    }
    ErrorCode readBinaryFile(const std::string& p, std::vector<std::uint8_t>& b) override {
        return real_.readBinaryFile(p, b);
    }
    bool fileExists(const std::string& p) override { return real_.fileExists(p); }
    ErrorCode createDirectories(const std::string& p) override { return real_.createDirectories(p); }
    ErrorCode removeFileIfExists(const std::string& p) override { return real_.removeFileIfExists(p); }
    ErrorCode moveFile(const std::string& f, const std::string& t) override {
        return failMoves ? errnoError(EIO, "moveFile") : real_.moveFile(f, t);
    }

private:
    IStorage& real_;
    std::atomic<int> writesUntilFault_{0};
};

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
    // What the transfer is built with; a fixture may change it in its constructor.
    TransferOptions transferOptions_;
    FakeClock clock_;
    FakeTokenRefresher refresher_;
    RecordingWakeup wakeup_;
    std::int32_t environmentType_;
    std::unique_ptr<StandinProcess> standin_;
    std::optional<LibCurlTransfer> transfer_;
    std::optional<StorageImpl> storage_;
    std::optional<FaultyStorage> faultyStorage_;  // the service's: storage_ with faults on demand
    std::optional<ServerEnvironment> serverEnvironment_;
    std::unique_ptr<BrannorRuntime::RuntimeService> service_;
    std::shared_ptr<RecordingRuntimeClient> client_;
};

nlohmann::json readJsonFile(const std::string& path);

}  // namespace Brannor::Velk::Testing
