#include "RuntimeTestSupport.h"

#include "account/ServerHostSettings.h"
#include "foundation/FolderKind.h"
#include "foundation/storage/InMemorySecureStorage.h"

#include <filesystem>
#include <fstream>
#include <thread>

namespace Brannor::Velk::Testing {

void RuntimeServiceTest::SetUp() {
    std::string error;
    standin_ = StandinProcess::start(error);
    ASSERT_TRUE(standin_) << error;
    environment_.setVariable(kDiscoveryTemplateVariable, standin_->discoveryTemplate());
    environment_.setVariable(kProbeHostVariable, standin_->probeHost());
    environment_.setVariable(kExtraCaFileVariable, StandinProcess::caFile());

    transfer_.emplace(transferOptions_);  // after the host overrides
    ASSERT_FALSE(transfer_->initialiseTransfer("Hollin").failed());
    storage_.emplace(clock_, "Qorvane", "", std::make_unique<InMemorySecureStorage>());
    storage_->init(environmentType_);
    // Keeps a reference to storage_, so storage_ must exist before it and must not be emplaced
    // again while it is in use.
    faultyStorage_.emplace(*storage_);
    serverEnvironment_.emplace(environmentType_);
    restartService();
}

void RuntimeServiceTest::TearDown() {
    // The service refers to the transfer and has to go before the transfer is cleaned up. The
    // check covers a SetUp that stopped at a failed assertion before the transfer was made.
    service_.reset();
    if (transfer_) transfer_->cleanupTransfer();
}

void RuntimeServiceTest::restartService() {
    // Destroys the old service before the new one is built; the assignment alone would have both
    // alive for a moment, sharing the same storage and transfer.
    service_.reset();
    service_ = std::make_unique<BrannorRuntime::RuntimeService>(BrannorRuntime::RuntimeServiceDependencies{
        *transfer_, *faultyStorage_, *serverEnvironment_, clock_, getPlatformSupport(), refresher_, wakeup_});
    // The new service knows no sessions, so the client is connected again. It is a new recorder
    // with empty results, and a reference taken from client() earlier must not be used any more.
    client_ = connectClient(kClientAddress);
}

std::shared_ptr<RecordingRuntimeClient> RuntimeServiceTest::connectClient(const std::string& senderID) {
    auto client = std::make_shared<RecordingRuntimeClient>();
    BrannorRuntime::RuntimeClientSession session;
    session.client = client;
    session.senderID = senderID;
    session.clientAppID = "synth";
    session.applicationName = "Synth";
    session.applicationVersion = "2.1";
    EXPECT_FALSE(service_->connect(session).failed());
    return client;
}

// The condition is tested before anything is processed, so one that already holds returns at once
// without a call to processResults. It is also tested before the deadline, so a result from the
// last round still counts.
bool RuntimeServiceTest::pumpUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        service_->processResults();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

AtrionContentDownloadResult RuntimeServiceTest::downloadContent(const AtrionContentRequest& request) {
    // Earlier answers stay in the list, so the wait is for growth and not for a non-empty list:
    // with two answers recorded it ends at the third, which is the one returned.
    const std::size_t before = client_->contentResults.size();
    EXPECT_FALSE(service_->downloadAtrionContent(request).failed());
    if (!pumpUntil([&] { return client_->contentResults.size() > before; })) {
        // The ASSERT macros need a void function, so the time-out is recorded as a failure and an
        // empty result goes back to the test.
        ADD_FAILURE() << "no content answer for request " << request.requestID;
        return {};
    }
    return client_->contentResults.back();
}

VersionCheckResult RuntimeServiceTest::checkVersion(const VersionCheckRequest& request) {
    // Only client_ is watched. If a test has connected another client under the same address, the
    // answer goes there and this wait times out.
    const std::size_t before = client_->versionResults.size();
    EXPECT_FALSE(service_->checkUpdateAvailable(request).failed());
    if (!pumpUntil([&] { return client_->versionResults.size() > before; })) {
        ADD_FAILURE() << "no version answer for request " << request.requestID;
        return {};
    }
    return client_->versionResults.back();
}

void RuntimeServiceTest::signIn(const std::string& accessToken, std::int64_t expiresIn) {
    OAuthTokens tokens;
    tokens.accessToken = accessToken;
    tokens.refreshToken = "refresh-" + accessToken;
    tokens.idToken = "id-" + accessToken;
    tokens.userDisplayName = "Ada Lovelace";
    tokens.userEmail = "ada@example.com";
    // Times count from the fake clock, not from the system's: at its start value of 1800000000 the
    // default of 3600 seconds gives an expiry time of 1800003600.
    tokens.issuedAtTime = clock_.seconds;
    tokens.expiryTime = clock_.seconds + expiresIn;
    ASSERT_FALSE(storage_->storeTokens(tokens).failed());
    // Removes expiry info such as leaveExpiredSignIn stores, so the tokens alone describe the
    // sign-in.
    storage_->clearTokenExpiryInfo();
}

// The refresh and ID tokens are still stored, as "refresh-" and "id-", and the expiry time equals
// the time of issue.
void RuntimeServiceTest::signInWithoutAccessToken() { signIn("", 0); }

void RuntimeServiceTest::leaveExpiredSignIn(const std::string& userID, std::int64_t expiryTime) {
    // Once the tokens are gone, the user ID and the expiry time are all that is left of the
    // sign-in.
    storage_->clearTokens();
    ASSERT_FALSE(storage_->storeTokenExpiryInfo({userID, expiryTime}).failed());
}

std::string RuntimeServiceTest::runtimeFolder() const {
    return getPlatformSupport().getFolder(SingleUser, "Brannor Runtime");
}

std::string RuntimeServiceTest::contentFolder() const {
    // The suffix depends on the environment: for environment 1 the folder is "Data_staging/Atrion
    // Content".
    return runtimeFolder() + "/Data" + environmentSuffix(environmentType_) + "/Atrion Content";
}

std::string RuntimeServiceTest::keyFolder(const std::string& key) const { return contentFolder() + "/" + key; }

std::string RuntimeServiceTest::appFolder() const { return getPlatformSupport().getFolder(SingleUser, "Qorvane"); }

std::string RuntimeServiceTest::contentPath(const std::string& language) {
    return "/content/acme/synth/pro/2.1/" + language + ".json";
}

void RuntimeServiceTest::scriptContent(const nlohmann::json& document, const std::string& language, int times) {
    standin_->addFault({.path = contentPath(language), .status = 200, .body = document.dump(), .times = times});
}

void RuntimeServiceTest::setOffline(bool offline) {
    const std::string marker = appFolder() + "/nointernet";
    if (offline) {
        std::filesystem::create_directories(appFolder());
        writeFile(marker, "");
    } else {
        // Removing a marker that is not there is no error, so a test may call setOffline(false)
        // without having been offline.
        std::filesystem::remove(marker);
    }
}

namespace {

std::vector<StandinRequest> requestsBelow(const StandinProcess& standin, const std::string& prefix) {
    std::vector<StandinRequest> found;
    for (StandinRequest& request : standin.requests()) {
        // Searching backwards from position 0 can only match at the very start, so a path that
        // holds the prefix further in is left out. The order of the requests is kept.
        if (request.path.rfind(prefix, 0) == 0) found.push_back(std::move(request));
    }
    return found;
}

}  // namespace

std::vector<StandinRequest> RuntimeServiceTest::contentGets() const { return requestsBelow(*standin_, "/content/"); }
std::vector<StandinRequest> RuntimeServiceTest::imageGets() const { return requestsBelow(*standin_, "/assets/"); }
std::vector<StandinRequest> RuntimeServiceTest::versionGets() const {
    return requestsBelow(*standin_, "/versioncheck/");
}

nlohmann::json readJsonFile(const std::string& path) {
    std::ifstream in(path);
    // With exceptions switched off, a missing or broken file gives a discarded value instead of a
    // throw.
    return nlohmann::json::parse(in, nullptr, false);
}

}  // namespace Brannor::Velk::Testing
