#include "RuntimeTestSupport.h"

#include "SpecialFiles.h"
#include "account/TransferOptions.h"
#include "foundation/FileHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Brannor::Velk::Testing {
namespace {

namespace fs = std::filesystem;

// A content document of the given size, made by the stand-in. Written back by the JSON library,
// compact or indented, it would be longer: 1e2 becomes 100.0.
StandinFault documentOfSize(std::size_t bytes) {
    const std::string prefix = "{\"n\":[1e2,1e2,1e2,1e2],\"a\":\"";
    const std::string suffix = "\"}\n";
    return StandinFault{.path = RuntimeServiceTest::contentPath(), .status = 200, .body = "x", .times = 1,
                        .bodyRepeat = bytes - prefix.size() - suffix.size(), .bodyPrefix = prefix,
                        .bodySuffix = suffix};
}

std::string bodyOf(const StandinFault& fault) {
    std::string body = fault.bodyPrefix;
    for (std::size_t i = 0; i < fault.bodyRepeat; ++i) body += fault.body;
    return body + fault.bodySuffix;
}

class ContentFallbackTest : public RuntimeServiceTest {
protected:
    // Every document the transfer takes is stored, as it was received, and serves later
    // fallbacks; one byte more and the last good content answers.
    void expectDocumentsUpToTheLimitStored(std::size_t limit) {
        const std::string finalFile = keyFolder() + "/en.json";
        addFault(documentOfSize(limit));
        const AtrionContentDownloadResult atLimit = downloadContent(contentRequest(1));
        EXPECT_TRUE(atLimit.success);
        EXPECT_EQ(atLimit.value, finalFile);
        const std::string stored = bodyOf(documentOfSize(limit));
        ASSERT_EQ(fs::file_size(finalFile), limit);
        EXPECT_TRUE(readFile(finalFile) == stored) << "not stored as received";
        const std::int64_t storedTime = clock_.seconds;
        clock_.seconds += 100;

        const struct {
            const char* name;
            StandinFault fault;
            const char* logLine;
        } cases[] = {
            {"one byte past the limit", documentOfSize(limit + 1), "Atrion content JSON download failed"},
            {"the next download fails", {.path = RuntimeServiceTest::contentPath(), .status = 500, .times = 1},
             "Atrion content JSON download failed: ERROR: HTTP failure: 500"},
        };
        int requestID = 1;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            standin().clearFaults();
            addFault(c.fault);
            LogCapture log;
            const AtrionContentDownloadResult result = downloadContent(contentRequest(++requestID));
            EXPECT_TRUE(result.success);
            EXPECT_EQ(result.value, finalFile);
            EXPECT_TRUE(log.anyLineContains(c.logLine)) << log.text().substr(0, 2000);
            EXPECT_TRUE(log.contains(spdlog::level::info,
                                     "Successfully falling back to previous atrion content, requestID: " +
                                         std::to_string(requestID)));
            EXPECT_TRUE(readFile(finalFile) == stored);
            EXPECT_EQ(readJsonFile(keyFolder() + "/cache.json"), nlohmann::json({{"en", storedTime}}));
        }
    }

    // A first good download of the language; returns the final file's text.
    std::string downloadGoodContent(const std::string& language = "en") {
        const AtrionContentDownloadResult result = downloadContent(contentRequest(1, language));
        EXPECT_TRUE(result.success);
        goodTime_ = clock_.seconds;
        clock_.seconds += 100;
        standin().clearRequests();
        return readFile(keyFolder() + "/" + language + ".json");
    }
    std::int64_t goodTime_ = 0;
};

TEST_F(ContentFallbackTest, FailedDownloadsAnswerWithTheLastGoodContent) {
    const std::string good = downloadGoodContent();
    const nlohmann::json fresh = {{"banner", {{"image", "fresh.png"}}}};
    const struct {
        const char* name;
        std::function<void(ContentFallbackTest&)> arrange;
        const char* logLine;
        bool sendsRequest;
    } cases[] = {
        {"no internet", [](ContentFallbackTest& t) { t.setOffline(true); },
         "warning|No internet connection: Falling back to previous atrion content", false},
        {"content service fails",
         [](ContentFallbackTest& t) { t.addFault({.path = contentPath(), .status = 500, .body = "<html>oops</html>"}); },
         "Atrion content JSON download failed: ERROR: HTTP failure: 500 <html>oops</html>, falling back to previous content",
         true},
        {"not modified", [](ContentFallbackTest& t) { t.addFault({.path = contentPath(), .status = 304}); },
         "Atrion content JSON download failed: ERROR: HTTP failure: 304, falling back to previous content", true},
        {"answer is not JSON",
         [](ContentFallbackTest& t) { t.addFault({.path = contentPath(), .status = 200, .body = "<html>", .contentType = "text/html"}); },
         "Failed to parse atrion content JSON", true},
        {"connection dropped", [](ContentFallbackTest& t) { t.addFault({.path = contentPath(), .drop = true}); },
         "Atrion content JSON download failed", true},
        {"an image fails",
         [&fresh](ContentFallbackTest& t) {
             t.scriptContent(fresh);
             t.addFault({.path = "/assets/fresh.png", .status = 404, .body = "gone"});
         },
         "warning|Image download process failed, attempting fallback", true},
    };
    int requestID = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin().clearFaults();
        standin().clearRequests();
        c.arrange(*this);
        LogCapture log;
        const AtrionContentDownloadResult result = downloadContent(contentRequest(++requestID));
        setOffline(false);

        EXPECT_TRUE(result.success);
        EXPECT_EQ(result.requestID, requestID);
        EXPECT_EQ(result.value, keyFolder() + "/en.json");
        EXPECT_EQ(readFile(result.value), good);
        EXPECT_EQ(readJsonFile(keyFolder() + "/cache.json"), nlohmann::json({{"en", goodTime_}}));
        EXPECT_TRUE(log.anyLineContains(c.logLine)) << log.text();
        EXPECT_TRUE(log.contains(spdlog::level::info,
                                 "Successfully falling back to previous atrion content, requestID: " +
                                     std::to_string(requestID)));
        EXPECT_EQ(contentGets().size(), c.sendsRequest ? 1u : 0u);
        EXPECT_FALSE(fs::exists(imagesFolder() + "/fresh.png"));
        EXPECT_TRUE(service().isIdle());
    }
}

TEST_F(ContentFallbackTest, NothingUsableLeftGivesAFailureAndAFullDownloadNextTime) {
    downloadGoodContent();
    fs::remove(imagesFolder() + "/news-2.png");
    addFault({.path = contentPath(), .status = 500, .times = 1});
    LogCapture log;
    const AtrionContentDownloadResult failed = downloadContent(contentRequest(2));
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.requestID, 2);
    EXPECT_EQ(failed.value, "");
    EXPECT_TRUE(log.contains(spdlog::level::warn, "Previous atrion content json available but not all images"));
    EXPECT_TRUE(log.contains(spdlog::level::warn, "No previous atrion content available for fallback, requestID: 2"));
    EXPECT_EQ(readJsonFile(keyFolder() + "/cache.json"), nlohmann::json({{"en", 0}}));

    // The next request asks for everything again and fetches only the missing image.
    standin().clearRequests();
    const AtrionContentDownloadResult again = downloadContent(contentRequest(3));
    EXPECT_TRUE(again.success);
    ASSERT_EQ(contentGets().size(), 1u);
    EXPECT_NE(contentGets()[0].target.find("&lastUpdate=0"), std::string::npos);
    ASSERT_EQ(imageGets().size(), 1u);
    EXPECT_EQ(imageGets()[0].path, "/assets/news-2.png");
}

TEST_F(ContentFallbackTest, NoPreviousContentGivesAFailure) {
    const struct {
        const char* name;
        std::function<void(ContentFallbackTest&)> arrange;
    } cases[] = {
        {"offline", [](ContentFallbackTest& t) { t.setOffline(true); }},
        {"server error", [](ContentFallbackTest& t) { t.addFault({.path = contentPath("de"), .status = 500}); }},
        {"content URL not resolved",
         [](ContentFallbackTest& t) { t.addFault({.path = "/rest/velk-atrion-content", .status = 503}); }},
        {"asset base not resolved",
         [](ContentFallbackTest& t) { t.addFault({.path = "/rest/velk-atrion-asset-base-url", .status = 503}); }},
    };
    int requestID = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restartService();  // forgets resolved URLs
        standin().clearFaults();
        c.arrange(*this);
        LogCapture log;
        const AtrionContentDownloadResult result = downloadContent(contentRequest(++requestID, "de"));
        setOffline(false);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.value, "");
        EXPECT_EQ(result.requestID, requestID);
        EXPECT_TRUE(log.contains(spdlog::level::warn, "No previous atrion content available and current download failed"));
        EXPECT_FALSE(fs::exists(keyFolder() + "/de.json"));
    }
}

// Discovery without a URL for the content key: the empty template is kept only for that request,
// which falls back; the next request asks the discovery service again.
TEST_F(ContentFallbackTest, ContentKeyWithoutUrlIsResolvedAgain) {
    addFault({.path = "/rest/velk-atrion-content", .status = 200, .body = "{}", .times = 1});
    LogCapture log;
    const AtrionContentDownloadResult first = downloadContent(contentRequest(1));
    EXPECT_FALSE(first.success);
    EXPECT_TRUE(contentGets().empty());
    EXPECT_TRUE(log.contains(spdlog::level::info, "Attempting fallback to previous atrion content for requestID: 1"));

    const AtrionContentDownloadResult second = downloadContent(contentRequest(2));
    EXPECT_TRUE(second.success);
    EXPECT_EQ(standin().requestsTo("/rest/velk-atrion-content").size(), 2u);
    EXPECT_EQ(contentGets().size(), 1u);

    // Once resolved, the template is kept: no further discovery request.
    downloadContent(contentRequest(3));
    EXPECT_EQ(standin().requestsTo("/rest/velk-atrion-content").size(), 2u);
}

// The image values are rewritten before the final file is replaced: when that rewrite cannot be
// written (the document's second write), the last good content answers and the final file never
// holds the bare names.
TEST_F(ContentFallbackTest, RewriteThatCannotBeWrittenKeepsTheLastGoodContent) {
    const std::string good = downloadGoodContent();
    scriptContent({{"banner", {{"image", "fresh.png"}}}});
    faultyStorage_->failDocumentWrite(2);  // the first is the download
    LogCapture log;
    const AtrionContentDownloadResult result = downloadContent(contentRequest(2));
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.value, keyFolder() + "/en.json");
    EXPECT_EQ(readFile(keyFolder() + "/en.json"), good);
    EXPECT_EQ(readJsonFile(keyFolder() + "/cache.json"), nlohmann::json({{"en", goodTime_}}));
    EXPECT_TRUE(log.contains(spdlog::level::warn, "Image download process failed, attempting fallback")) << log.text();
    EXPECT_TRUE(log.contains(spdlog::level::info, "Successfully falling back to previous atrion content, requestID: 2"));

    // Without the fault the same document arrives rewritten.
    const AtrionContentDownloadResult again = downloadContent(contentRequest(3));
    EXPECT_TRUE(again.success);
    EXPECT_EQ(readJsonFile(keyFolder() + "/en.json")["banner"]["image"], imagesFolder() + "/fresh.png");
}

// The boundary at a small limit of the transfer, in every build.
class SmallDocumentLimitTest : public ContentFallbackTest {
protected:
    static constexpr std::size_t kLimit = 64 * 1024;
    SmallDocumentLimitTest() { transferOptions_.contentBounds.maxBodyBytes = kLimit; }
};

TEST_F(SmallDocumentLimitTest, DocumentsUpToTheTransferLimitAreStoredAsReceived) {
    expectDocumentsUpToTheLimitStored(kLimit);
}

// The real limit, which the readers of content files take as well. Parsing 32 MiB several times
// takes minutes under the sanitizers: there the small limit above stands for it.
TEST_F(ContentFallbackTest, DocumentsAtTheSizeLimitAreStoredAndReadBack) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the boundary is tested at a small limit in this build";
#endif
    ASSERT_EQ(contentTransferBounds().maxBodyBytes, kMaxDocumentFileSize);
    expectDocumentsUpToTheLimitStored(kMaxDocumentFileSize);
}

// A final file whose image values were never rewritten (left by a version that was killed between
// its move and its rewrite) names no image file: it is nothing to fall back to.
TEST_F(ContentFallbackTest, FinalFileWithBareImageNamesIsNoFallback) {
    downloadGoodContent();
    writeFile(keyFolder() + "/en.json", R"({"banner":{"image":"banner.png"}})");  // the image is cached
    addFault({.path = contentPath(), .status = 500, .times = 1});
    LogCapture log;
    const AtrionContentDownloadResult result = downloadContent(contentRequest(2));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.value, "");
    EXPECT_TRUE(log.contains(spdlog::level::warn, "Previous atrion content json available but not all images"));
    EXPECT_EQ(readJsonFile(keyFolder() + "/cache.json"), nlohmann::json({{"en", 0}}));
}

// A FIFO, socket or device as cache.json or as the final content file is never waited for: the
// cache time counts as none, the content as missing, and the next write puts a regular file there.
TEST_F(ContentFallbackTest, CacheFilesThatAreNotRegularFilesCannotBeRead) {
    const std::string cacheFile = keyFolder() + "/cache.json";
    const std::string finalFile = keyFolder() + "/en.json";
    int requestID = 0;
    for (const SpecialFile kind : kSpecialFiles) {
        SCOPED_TRACE(specialFileName(kind));
        standin().clearFaults();
        standin().clearRequests();
        ASSERT_TRUE(makeSpecialFile(cacheFile, kind));
        AtrionContentDownloadResult downloaded;
        EXPECT_TRUE(returnsWithin([&] { downloaded = downloadContent(contentRequest(++requestID)); }, cacheFile,
                                  std::chrono::seconds(10)));
        EXPECT_TRUE(downloaded.success);
        ASSERT_EQ(contentGets().size(), 1u);
        EXPECT_NE(contentGets()[0].target.find("&lastUpdate=0"), std::string::npos);
        EXPECT_EQ(readJsonFile(cacheFile), nlohmann::json({{"en", clock_.seconds}}));

        ASSERT_TRUE(makeSpecialFile(finalFile, kind));
        addFault({.path = contentPath(), .status = 500, .times = 1});
        LogCapture log;
        AtrionContentDownloadResult fellBack;
        EXPECT_TRUE(returnsWithin([&] { fellBack = downloadContent(contentRequest(++requestID)); }, finalFile,
                                  std::chrono::seconds(10)));
        EXPECT_FALSE(fellBack.success);
        EXPECT_TRUE(log.contains(spdlog::level::warn,
                                 "Previous atrion content file exists but could not be read: " + finalFile));
        fs::remove(finalFile);
    }
}

}  // namespace
}  // namespace Brannor::Velk::Testing
