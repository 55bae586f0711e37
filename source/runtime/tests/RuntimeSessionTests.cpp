#include "RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Brannor::Velk::Testing {
namespace {

namespace fs = std::filesystem;

using RuntimeSessionTest = RuntimeServiceTest;

TEST_F(RuntimeSessionTest, ResultsGoToTheCurrentSessionOfTheSender) {
    auto replacement = connectClient(kClientAddress);  // a second connect replaces the first session
    ASSERT_FALSE(service().checkUpdateAvailable(versionRequest(1)).failed());
    ASSERT_TRUE(pumpUntil([&] { return !replacement->versionResults.empty(); }));
    EXPECT_TRUE(client().versionResults.empty());

    LogCapture log;
    // An address without a session is no error for the caller; only the warning in the log tells
    // it from a real removal.
    ASSERT_FALSE(service().disconnect("ipc://nobody").failed());
    EXPECT_TRUE(log.contains(spdlog::level::info, "Removing client ipc://nobody"));
    EXPECT_TRUE(log.contains(spdlog::level::warn, "Can't find session for client ipc://nobody"));

    // A client that leaves while its request runs: the request ends, its result is dropped.
    ASSERT_FALSE(service().downloadAtrionContent(contentRequest(2)).failed());
    ASSERT_FALSE(service().disconnect(kClientAddress).failed());
    EXPECT_TRUE(log.contains(spdlog::level::info, "Client successfully removed"));
    // No client is left to record the result, so the log line is the only sign that the request
    // has ended.
    ASSERT_TRUE(pumpUntil([&] {
        return log.contains(spdlog::level::info, "Notifying client with senderID " + std::string(kClientAddress) +
                                                     " of atrion content download result | success: true");
    }));
    EXPECT_TRUE(replacement->contentResults.empty());
    // The document is cached all the same, so the download was finished and not cancelled by the
    // disconnect.
    EXPECT_TRUE(fs::exists(keyFolder() + "/en.json"));
    EXPECT_TRUE(service().isIdle());
}

TEST_F(RuntimeSessionTest, IsIdleOnlyWithoutRequestsUnderWay) {
    EXPECT_TRUE(service().isIdle());
    // The delay holds the answer back, so the request is still open when isIdle is asked right
    // after it.
    addFault({.path = "/versioncheck/linux/5e2a9c1d-synth", .delayMs = 500});
    ASSERT_FALSE(service().checkUpdateAvailable(versionRequest(1)).failed());
    EXPECT_FALSE(service().isIdle());
    ASSERT_TRUE(pumpUntil([&] { return !client().versionResults.empty(); }));
    EXPECT_TRUE(service().isIdle());

    addFault({.path = "/assets/banner.png", .delayMs = 500});
    ASSERT_FALSE(service().downloadAtrionContent(contentRequest(2)).failed());
    EXPECT_FALSE(service().isIdle());  // document under way
    ASSERT_TRUE(pumpUntil([&] { return !standin().requestsTo("/assets/banner.png").empty(); }));
    EXPECT_FALSE(service().isIdle());  // images under way
    ASSERT_TRUE(pumpUntil([&] { return !client().contentResults.empty(); }));
    EXPECT_TRUE(service().isIdle());
}

class StagingContentTest : public RuntimeServiceTest {
protected:
    // The 1 is handed to the storage, the server environment and the folder helpers alike, so all
    // of them agree on staging.
    StagingContentTest() : RuntimeServiceTest(1) {}
};

TEST_F(StagingContentTest, StagingKeepsItsCacheInDataStaging) {
    const AtrionContentDownloadResult result = downloadContent(contentRequest(1));
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.value, runtimeFolder() + "/Data_staging/Atrion Content/acme-synthpro-2.1/en.json");
    EXPECT_TRUE(fs::exists(runtimeFolder() + "/Data_staging/Atrion Content/images/banner.png"));
    // The folders of the other environments must not even be created.
    EXPECT_FALSE(fs::exists(runtimeFolder() + "/Data"));
    EXPECT_FALSE(fs::exists(runtimeFolder() + "/Data_dev"));
    ASSERT_EQ(contentGets().size(), 1u);
    EXPECT_EQ(contentGets()[0].header("Host"), "staging.localhost:" + std::to_string(standin().port()));
}

}  // namespace
}  // namespace Brannor::Velk::Testing
