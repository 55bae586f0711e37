/*
 * Drives a separate service process over IPC against a test HTTP server and checks which requests
 * a content download causes and which headers they carry. The fixture starts the server first and
 * points the service at it through environment variables and a settings file. Each test calls
 * startService itself, so that it can first prepare storage or PATH. Answers come back through
 * RuntimeClientPeer, while the requests are read from the server's own record.
 */
#include "HollinProcess.h"

#include "RuntimeClientPeer.h"
#include "ServiceTestSupport.h"
#include "StandinProcess.h"
#include "TempEnvironment.h"
#include "account/ServerHostSettings.h"
#include "foundation/ITimestampProvider.h"
#include "foundation/storage/KeychainSecureStorage.h"
#include "foundation/storage/StorageImpl.h"
#include "ipc/IPCAddress.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace Brannor::Velk::Testing {
namespace {

using namespace std::chrono_literals;

constexpr auto kLimit = 30s;

// Wall-clock time in whole seconds, for the StorageImpl that a test opens in its own process.
class SystemClock final : public ITimestampProvider {
public:
    std::int64_t now() const override {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
};

class ContentEndToEndTest : public ::testing::Test {
protected:
    // A child process gets its environment when it is started, so the variables and the settings
    // file are set up here, before startService. If the server does not start, the ASSERT ends
    // SetUp and the test body is not run, so tests can use standin without a null check.
    void SetUp() override {
        std::string error;
        standin = StandinProcess::start(error);
        ASSERT_TRUE(standin) << error;
        env.setVariable(kDiscoveryTemplateVariable, standin->discoveryTemplate());
        env.setVariable(kProbeHostVariable, standin->probeHost());
        env.setVariable(kExtraCaFileVariable, StandinProcess::caFile());
        std::filesystem::create_directories(env.dataHome() + "/Brannor/Qorvane");
        writeFile(env.dataHome() + "/Brannor/Qorvane/settings.json",
                  "{\"environmentType\":\"production\",\"exitPeriodKeepAlive\":60}");
    }
    // Creating the process does not mean that it serves clients yet, so this blocks until the log
    // holds the line that reports it running.
    void startService() {
        service = std::make_unique<HollinProcess>(std::vector<std::string>{}, env.root() + "/stderr");
        ASSERT_TRUE(waitUntil([] { return readHollinLog().find("Running - waiting for clients and Gui app") !=
                                          std::string::npos; },
                              kLimit))
            << readHollinLog();
    }
    // The character is repeated 32 times, so 'A' and 'B' give two addresses that differ only in
    // this tail.
    std::string senderID(char digit) const { return "ipc://Synth2.1" + std::string(32, digit); }
    // Picks the recorded requests whose path starts with the prefix and keeps their order.
    std::vector<StandinRequest> below(const std::string& prefix) const {
        std::vector<StandinRequest> found;
        for (StandinRequest& request : standin->requests())
            if (request.path.rfind(prefix, 0) == 0) found.push_back(std::move(request));
        return found;
    }

    // Members are destroyed in reverse order: the service goes first, then the server it talks to,
    // and last the environment that holds its files.
    TempEnvironment env;
    std::unique_ptr<StandinProcess> standin;
    std::unique_ptr<HollinProcess> service;
};

// Asks for the same content twice. The document is requested from the server both times, but the
// three images only the first time, so the second answer has to take them from the cache.
TEST_F(ContentEndToEndTest, ContentWithItsImagesThenFromTheCacheWithoutImageRequests) {
    startService();
    RuntimeClientPeer client(senderID('A'));
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.ask(7));
    std::optional<AtrionContentDownloadResult> result = client.answer();
    ASSERT_TRUE(result) << readHollinLog();
    EXPECT_EQ(result->requestID, 7);
    ASSERT_TRUE(result->success) << readHollinLog();
    // On success value is the path of a file on disk, which is parsed further down.
    ASSERT_TRUE(std::filesystem::exists(result->value)) << result->value;

    const std::vector<StandinRequest> contentGets = below("/content/");
    ASSERT_EQ(contentGets.size(), 1u);
    EXPECT_EQ(contentGets[0].path, "/content/acme/synth/pro/2.1/en.json");
    EXPECT_FALSE(contentGets[0].hasHeader("Authorization")) << "nobody is signed in";
    const std::vector<StandinRequest> imageGets = below("/assets/");
    // A set drops repeats, so the comparison below checks which images were fetched, not how
    // often.
    std::set<std::string> images;
    for (const StandinRequest& image : imageGets) {
        images.insert(image.path);
        EXPECT_FALSE(image.hasHeader("Authorization"));
        EXPECT_FALSE(image.hasHeader("Brannor-ID"));
    }
    EXPECT_EQ(images, (std::set<std::string>{"/assets/banner.png", "/assets/news-1.png", "/assets/news-2.png"}));

    // Every "image" value now names a file of the cache.
    const nlohmann::json document = nlohmann::json::parse(readFile(result->value));
    EXPECT_TRUE(std::filesystem::exists(document["banner"]["image"].get<std::string>())) << document.dump();

    // Without this the first round would count too: the content requests would number 2 and the
    // image list would not be empty.
    standin->clearRequests();
    ASSERT_TRUE(client.ask(8));
    result = client.answer();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->requestID, 8);
    EXPECT_TRUE(result->success);
    EXPECT_EQ(below("/content/").size(), 1u);
    EXPECT_TRUE(below("/assets/").empty()) << "every image is cached";
}

TEST_F(ContentEndToEndTest, SignedOutWithAnExpiryRecordSendsTheUserAndTheExpiry) {
    {
        // Leaves an expiry record but no tokens, before the service starts. The storage is shut
        // down and destroyed at the end of this block, so it is closed by the time the service
        // opens its own.
        SystemClock clock;
        StorageImpl storage(clock, "Qorvane", "");
        ASSERT_FALSE(storage.init(2).failed());
        ASSERT_FALSE(storage.storeTokenExpiryInfo({"user-42", 1700000000}).failed());
        storage.shutdown();
    }
    startService();
    RuntimeClientPeer client(senderID('A'));
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.ask(1));
    ASSERT_TRUE(client.answer()) << readHollinLog();
    const std::vector<StandinRequest> contentGets = below("/content/");
    ASSERT_EQ(contentGets.size(), 1u);
    EXPECT_EQ(contentGets[0].header("Brannor-ID"), "user-42");
    EXPECT_EQ(contentGets[0].header("Brannor-Exp"), "1700000000");
    EXPECT_FALSE(contentGets[0].hasHeader("Authorization"));
    for (const StandinRequest& image : below("/assets/")) EXPECT_FALSE(image.hasHeader("Brannor-ID"));
}

TEST_F(ContentEndToEndTest, SignedInTheContentRequestCarriesTheBearerAndTheImagesDoNot) {
    // The browser of the sign-in: the headless one, as xdg-open.
    const std::string bin = env.root() + "/bin";
    std::filesystem::create_directories(bin);
    std::filesystem::create_symlink(buildPath("tools/headless-browser/velk-headless-browser"), bin + "/xdg-open");
    const char* path = std::getenv("PATH");
    // The new directory goes in front, so its xdg-open is found ahead of an installed one. This
    // has to come before startService, because the service takes over PATH at its start.
    env.setVariable("PATH", bin + ":" + (path ? path : "/usr/bin:/bin"));
    startService();
    // The destructor runs on every way out of the test, a failed ASSERT included, so the secret is
    // not left in the keychain for later runs.
    struct SecretRemover {
        ~SecretRemover() { KeychainSecureStorage().removeSecret("Brannor Qorvane"); }
    } remover;
    {
        ScriptedPeer app("ipc://TestQorvane", IPCEndpointType::PairConnect, guiServiceAddress());
        ASSERT_FALSE(app.send("connect", {{"protocolVersion", 1}, {"minProtocolVersion", 1}}).failed());
        ASSERT_FALSE(app.send("loginPressed").failed());
        bool signedIn = false;
        // Skips other messages, and status changes whose payload lacks the test user's address.
        // The limit applies to each message, not to the whole loop; if none arrives in time the
        // loop ends with signedIn still false.
        for (std::optional<IPCMessageData> message = app.next(kLimit); message && !signedIn; message = app.next(kLimit))
            signedIn = message->messageType == "loginStatusChanged" &&
                       message->payload.dump().find("ada.tester@example.test") != std::string::npos;
        ASSERT_TRUE(signedIn) << readHollinLog();
        ASSERT_FALSE(app.send("disconnect").failed());
    }
    RuntimeClientPeer client(senderID('A'));
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.ask(3));
    std::optional<AtrionContentDownloadResult> result = client.answer();
    ASSERT_TRUE(result && result->success) << readHollinLog();
    const std::vector<StandinRequest> contentGets = below("/content/");
    ASSERT_EQ(contentGets.size(), 1u);
    const std::string authorization = contentGets[0].header("Authorization");
    EXPECT_EQ(authorization.rfind("Bearer ", 0), 0u) << authorization;
    // The prefix check alone would also accept a header with no token behind "Bearer ".
    EXPECT_GT(authorization.size(), std::string("Bearer ").size());
    EXPECT_FALSE(contentGets[0].hasHeader("Brannor-ID"));
    const std::vector<StandinRequest> imageGets = below("/assets/");
    EXPECT_FALSE(imageGets.empty());
    for (const StandinRequest& image : imageGets) EXPECT_FALSE(image.hasHeader("Authorization"));
    // The token never reaches the log.
    EXPECT_EQ(readHollinLog().find(authorization.substr(7)), std::string::npos);
}

TEST_F(ContentEndToEndTest, TwoClientsAskingAtOnceEachGetExactlyOneAnswer) {
    startService();
    // Slow images keep both requests in flight together.
    for (const char* image : {"/assets/banner.png", "/assets/news-1.png", "/assets/news-2.png"})
        standin->addFault({.path = image, .delayMs = 300});
    RuntimeClientPeer first(senderID('A'));
    RuntimeClientPeer second(senderID('B'));
    ASSERT_TRUE(first.connected());
    ASSERT_TRUE(second.connected());
    ASSERT_TRUE(first.ask(1));
    ASSERT_TRUE(second.ask(2));
    // The delayed images add 3 x 300 ms = 0.9 s for one client even when fetched one after
    // another, which fits into the 2 s. The answers come as a list, so a second answer to the same
    // client would show as a size of 2.
    std::vector<AtrionContentDownloadResult> firstAnswers = first.answers(2s);
    std::vector<AtrionContentDownloadResult> secondAnswers = second.answers(2s);
    ASSERT_EQ(firstAnswers.size(), 1u) << readHollinLog();
    ASSERT_EQ(secondAnswers.size(), 1u) << readHollinLog();
    EXPECT_EQ(firstAnswers[0].requestID, 1);
    EXPECT_EQ(secondAnswers[0].requestID, 2);
    EXPECT_TRUE(firstAnswers[0].success);
    EXPECT_TRUE(secondAnswers[0].success);
}

}  // namespace
}  // namespace Brannor::Velk::Testing
