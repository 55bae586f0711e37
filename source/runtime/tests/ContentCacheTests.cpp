#include "LogCapture.h"
#include "TempEnvironment.h"
#include "account/ServerEnvironment.h"
#include "foundation/IPlatformSupport.h"
#include "foundation/storage/InMemorySecureStorage.h"
#include "foundation/storage/StorageImpl.h"
#include "runtime/ContentCache.h"
#include "RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

namespace Brannor::Velk::Testing {
namespace {

using namespace BrannorRuntime;
namespace fs = std::filesystem;

TEST(ContentCacheNames, ImageNamesAreTheLastPathElementBeforeTheQuery) {
    const struct {
        std::string value;
        std::string name;
    } cases[] = {
        {"a.png", "a.png"},
        {"https://cdn.example/img/a.png?v=2", "a.png"},
        {"folder\\sub\\b.jpg", "b.jpg"},
        {"c.png?x=/y/z.png", "c.png"},
        {"", "image.png"},
        {"https://cdn.example/", "image.png"},
        {"..", "image.png"},
        {"x/.", "image.png"},
        {std::string("a\0b", 3), "image.png"},
    };
    LogCapture log;
    for (const auto& c : cases) EXPECT_EQ(imageNameFromUrl(c.value), c.name) << c.value;
    EXPECT_TRUE(log.contains(spdlog::level::err, "Can't extract image file name from https://cdn.example/"));
}

TEST(ContentCacheNames, OnlyBareNamesAreRewritten) {
    nlohmann::json document = nlohmann::json::parse(
        R"({"b":[{"image":"folder/a.png?v=2"},{"image":"a.png"}],"a":{"image":"z.png","more":{"image":"a.png"}},"image":7})");
    EXPECT_EQ(collectImageNames(document), (std::vector<std::string>{"z.png", "a.png", "a.png", "a.png"}));
    replaceImageValues(document, {"a.png", "z.png", "a.png"}, {"/c/a-1", "/c/z", "/c/a-2"});
    EXPECT_EQ(document["b"][0]["image"], "folder/a.png?v=2");
    EXPECT_EQ(document["b"][1]["image"], "/c/a-2");  // a later equal name wins
    EXPECT_EQ(document["a"]["image"], "/c/z");
    EXPECT_EQ(document["a"]["more"]["image"], "/c/a-2");
    EXPECT_EQ(document["image"], 7);
}

// IStorage of a real StorageImpl whose moveFile fails.
class FailingMoveStorage final : public IStorage {
public:
    explicit FailingMoveStorage(IStorage& real) : real_(real) {}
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
        return real_.writeBinaryFile(p, b);
    }
    ErrorCode readBinaryFile(const std::string& p, std::vector<std::uint8_t>& b) override {
        return real_.readBinaryFile(p, b);
    }
    bool fileExists(const std::string& p) override { return real_.fileExists(p); }
    ErrorCode createDirectories(const std::string& p) override { return real_.createDirectories(p); }
    ErrorCode removeFileIfExists(const std::string& p) override { return real_.removeFileIfExists(p); }
    ErrorCode moveFile(const std::string&, const std::string&) override { return errnoError(EIO, "moveFile"); }

private:
    IStorage& real_;
};

class ContentCacheTest : public ::testing::Test {
protected:
    ContentCacheTest() { storage_.init(Production); }
    ContentCache cache(IStorage& storage) { return ContentCache(storage, getPlatformSupport(), environment_, clock_); }

    TempEnvironment home_;
    FakeClock clock_;
    StorageImpl storage_{clock_, "Qorvane", "", std::make_unique<InMemorySecureStorage>()};
    ServerEnvironment environment_{Production};
};

TEST_F(ContentCacheTest, CacheTimeReadsWhateverTheFileHolds) {
    const AtrionContentRequest request = contentRequest(1, "en");
    const std::string cacheFile = cache(storage_).cacheFilePath(request);
    EXPECT_EQ(cacheFile, getPlatformSupport().getFolder(SingleUser, "Brannor Runtime") +
                             "/Data/Atrion Content/acme-synthpro-2.1/cache.json");
    EXPECT_EQ(cache(storage_).readLastUpdate(request), 0);  // no file
    const struct {
        std::string text;
        std::int64_t seconds;
    } cases[] = {
        {R"({"en":1700000000})", 1700000000},
        {R"({"en":12.9})", 12},
        {R"({"en":-3.7})", -3},
        {R"({"en":1e30})", std::numeric_limits<std::int64_t>::max()},
        {R"({"en":18446744073709551615})", std::numeric_limits<std::int64_t>::max()},
        {R"({"en":"1700000000"})", 0},
        {R"({"en":null,"de":5})", 0},
        {R"({"EN":5})", 0},
        {R"([1,2])", 0},
        {"{broken", 0},
        {"", 0},
    };
    fs::create_directories(fs::path(cacheFile).parent_path());
    for (const auto& c : cases) {
        writeFile(cacheFile, c.text);
        EXPECT_EQ(cache(storage_).readLastUpdate(request), c.seconds) << c.text;
    }
    // A damaged file is replaced by a fresh object on the next write.
    writeFile(cacheFile, "{broken");
    cache(storage_).writeLastUpdate(request, 77);
    EXPECT_EQ(readJsonFile(cacheFile), nlohmann::json({{"en", 77}}));
    cache(storage_).writeLastUpdate(contentRequest(1, "de"), 78);
    EXPECT_EQ(readJsonFile(cacheFile), nlohmann::json({{"en", 77}, {"de", 78}}));
}

// The final file is replaced by one rename: when the move fails, the previous content is still
// there (and still serves fallbacks), and the cache time stays.
TEST_F(ContentCacheTest, FailedMoveKeepsThePreviousContent) {
    FailingMoveStorage failing(storage_);
    const AtrionContentRequest request = contentRequest(4, "en");
    const std::string finalFile = cache(storage_).contentFilePath(request, false);
    const std::string temporary = cache(storage_).contentFilePath(request, true);
    ASSERT_FALSE(storage_.saveJsonFile({{"old", true}}, finalFile).failed());
    ASSERT_FALSE(storage_.saveJsonFile({{"new", true}}, temporary).failed());
    cache(storage_).writeLastUpdate(request, 100);

    LogCapture log;
    EXPECT_TRUE(cache(failing).finalizeContentFile(temporary, request).failed());
    EXPECT_EQ(readJsonFile(finalFile), nlohmann::json({{"old", true}}));
    EXPECT_EQ(cache(storage_).readLastUpdate(request), 100);
    EXPECT_TRUE(log.anyLineContains("error|Failed to rename temporary JSON file from " + temporary + " to " + finalFile));
    EXPECT_TRUE(cache(storage_).canFallBack(request));

    clock_.seconds = 200;
    EXPECT_FALSE(cache(storage_).finalizeContentFile(temporary, request).failed());
    EXPECT_EQ(readJsonFile(finalFile), nlohmann::json({{"new", true}}));
    EXPECT_EQ(cache(storage_).readLastUpdate(request), 200);
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(cache(storage_).finalizeContentFile(temporary, request).failed());  // nothing left to move
    EXPECT_TRUE(log.contains(spdlog::level::warn, "Temporary JSON file does not exist: " + temporary));
}

}  // namespace
}  // namespace Brannor::Velk::Testing
