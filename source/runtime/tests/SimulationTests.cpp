#include "RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Brannor::Velk::Testing {
namespace {

namespace fs = std::filesystem;

class ContentSimulationTest : public RuntimeServiceTest {
protected:
    // Creates the app folder along with the bucket, so it has to run before a test writes images
    // there.
    void writeSimulation(const std::string& document) {
        fs::create_directories(appFolder() + "/s3bucket");
        writeFile(appFolder() + "/atrioncontent.json", document);
    }
};

TEST_F(ContentSimulationTest, LocalFilesReplaceTheContentService) {
    writeSimulation(R"({"hero":{"image":"hero.png"},"list":[{"image":"https://cdn.example/x/item.png?v=3"}]})");
    writeFile(appFolder() + "/s3bucket/hero.png", "HERO");
    writeFile(appFolder() + "/s3bucket/item.png", "ITEM");
    LogCapture log;
    const AtrionContentDownloadResult result = downloadContent(contentRequest(3));
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.value, keyFolder() + "/en.json");
    const nlohmann::json stored = readJsonFile(result.value);
    EXPECT_EQ(stored["hero"]["image"], imagesFolder() + "/hero.png");
    EXPECT_EQ(stored["list"][0]["image"], "https://cdn.example/x/item.png?v=3");  // only bare names are rewritten
    EXPECT_EQ(readFile(imagesFolder() + "/hero.png"), "HERO");
    // The image is looked up and cached under the last part of its URL's path, without the query
    // "?v=3", although the document keeps the whole URL.
    EXPECT_EQ(readFile(imagesFolder() + "/item.png"), "ITEM");
    EXPECT_TRUE(log.contains(spdlog::level::info,
                             "Using simulation mode, reading from local file: " + appFolder() + "/atrioncontent.json"));
    EXPECT_TRUE(contentGets().empty());
    EXPECT_TRUE(imageGets().empty());
    // Even the address of the content service is not asked for.
    EXPECT_TRUE(standin().requestsTo("/rest/velk-atrion-content").empty());
}

// A simulation that cannot be completed ends the request with no success and an empty value; it
// does not turn to the network instead.
TEST_F(ContentSimulationTest, MissingLocalFilesFallBack) {
    const struct {
        const char* name;
        std::string document;
        const char* logLine;
    } cases[] = {
        {"image missing from the bucket", R"({"image":"absent.png"})", "Failed to download image 'absent.png'"},
        {"document unreadable", "{not json", "error|Failed to read simulation JSON file: "},
    };
    int requestID = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Overwrites the document of the case before; the service reads it anew for each request.
        writeSimulation(c.document);
        LogCapture log;
        const AtrionContentDownloadResult result = downloadContent(contentRequest(++requestID));
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.value, "");
        EXPECT_TRUE(log.anyLineContains(c.logLine)) << log.text();
    }
    EXPECT_TRUE(contentGets().empty());
    EXPECT_TRUE(imageGets().empty());
}

}  // namespace
}  // namespace Brannor::Velk::Testing
