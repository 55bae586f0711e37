#include "RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Brannor::Velk::Testing {
namespace {

namespace fs = std::filesystem;

using ContentDownloadTest = RuntimeServiceTest;

TEST_F(ContentDownloadTest, DownloadsDocumentAndImagesThenServesImagesFromTheCache) {
    signIn("access-1");
    LogCapture log;
    const AtrionContentDownloadResult first = downloadContent(contentRequest(7));

    EXPECT_TRUE(first.success);
    EXPECT_EQ(first.requestID, 7);
    const std::string finalFile = keyFolder() + "/en.json";
    EXPECT_EQ(first.value, finalFile);

    const auto documents = contentGets();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0].target,
              "/content/acme/synth/pro/2.1/en.json?license=perpetual&uuid=ABC-123&lastUpdate=0");
    EXPECT_EQ(documents[0].header("Authorization"), "Bearer access-1");
    const auto images = imageGets();
    ASSERT_EQ(images.size(), 3u);
    // The user's token goes with the document request alone; image requests must not carry it.
    for (const StandinRequest& image : images) EXPECT_FALSE(image.hasHeader("Authorization")) << image.path;

    const nlohmann::json content = readJsonFile(finalFile);
    EXPECT_EQ(content["banner"]["image"], imagesFolder() + "/banner.png");
    EXPECT_EQ(content["news"][0]["image"], imagesFolder() + "/news-1.png");
    EXPECT_EQ(content["news"][1]["image"], imagesFolder() + "/news-2.png");
    EXPECT_EQ(readFile(finalFile), content.dump()) << "the rewritten document is stored compact";
    EXPECT_EQ(readFile(imagesFolder() + "/banner.png"), std::string("\x89PNG\r\n\x1a\n", 8) + "standin image banner.png\n");
    EXPECT_EQ(readJsonFile(keyFolder() + "/cache.json"), nlohmann::json({{"en", clock_.seconds}}));
    EXPECT_FALSE(fs::exists(keyFolder() + "/en_tmp.json"));
    EXPECT_TRUE(log.contains(spdlog::level::info, "Download atrion content requested for: acme-synthpro-2.1"));
    EXPECT_TRUE(log.contains(spdlog::level::info,
                             "Notifying client with senderID " + std::string(kClientAddress) +
                                 " of atrion content download result | success: true"));
    // The capture starts after signIn, so this covers the lines written by the download itself.
    EXPECT_FALSE(log.anyLineContains("access-1"));

    standin().clearRequests();
    clock_.seconds += 60;
    const AtrionContentDownloadResult second = downloadContent(contentRequest(8));
    EXPECT_TRUE(second.success);
    EXPECT_EQ(second.value, finalFile);
    ASSERT_EQ(contentGets().size(), 1u);
    // lastUpdate is the time stored by the first download, 60 seconds behind the clock by now, not
    // the time of this request.
    EXPECT_EQ(contentGets()[0].target, "/content/acme/synth/pro/2.1/en.json?license=perpetual&uuid=ABC-123&lastUpdate=" +
                                           std::to_string(clock_.seconds - 60));
    EXPECT_TRUE(imageGets().empty());
    EXPECT_EQ(readJsonFile(finalFile)["banner"]["image"], imagesFolder() + "/banner.png");
    // The stored time moves on with a successful repeat, even when no image had to be fetched.
    EXPECT_EQ(readJsonFile(keyFolder() + "/cache.json"), nlohmann::json({{"en", clock_.seconds}}));
    EXPECT_TRUE(service().isIdle());
}

}  // namespace
}  // namespace Brannor::Velk::Testing
