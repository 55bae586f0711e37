/*
 * Checks how cached content is named, dated and replaced on disk. The name tests need no storage;
 * the others work on real files in a temporary home, where a document is first written to a
 * temporary file and then finalized over the previous one. Storage faults are put in front of the
 * real storage, so a test can let one step fail and then read through the plain storage what was
 * left behind.
 */
#include "LogCapture.h"
#include "TempEnvironment.h"
#include "account/ServerEnvironment.h"
#include "foundation/FileHelpers.h"
#include "foundation/IPlatformSupport.h"
#include "foundation/storage/InMemorySecureStorage.h"
#include "foundation/storage/StorageImpl.h"
#include "runtime/ContentCache.h"
#include "RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <limits>

namespace Brannor::Velk::Testing {
namespace {

using namespace BrannorRuntime;
namespace fs = std::filesystem;

TEST(ContentCacheNames, ImageNamesAreTheLastPathElementBeforeTheQuery) {
    // The query is cut off before the last separator is sought: c.png?x=/y/z.png gives c.png,
    // while the other order would give z.png. Backslashes separate as well. Names that are empty,
    // that mean a folder (. and ..) or that hold a NUL byte give image.png.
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
    // JSON objects are walked in key order, so "a" comes before "b" although the text has them the
    // other way round: z.png and a.png from "a", then a.png twice from "b". The number 7 is no
    // image name and is left out.
    EXPECT_EQ(collectImageNames(document), (std::vector<std::string>{"z.png", "a.png", "a.png", "a.png"}));
    // Names and paths belong together by position, so a.png stands for both /c/a-1 and /c/a-2.
    replaceImageValues(document, {"a.png", "z.png", "a.png"}, {"/c/a-1", "/c/z", "/c/a-2"});
    // This value was collected as a.png, but the rewrite compares the whole value, so one with a
    // folder or query stays as it is.
    EXPECT_EQ(document["b"][0]["image"], "folder/a.png?v=2");
    EXPECT_EQ(document["b"][1]["image"], "/c/a-2");  // a later equal name wins
    EXPECT_EQ(document["a"]["image"], "/c/z");
    EXPECT_EQ(document["a"]["more"]["image"], "/c/a-2");
    EXPECT_EQ(document["image"], 7);
}

class ContentCacheTest : public ::testing::Test {
protected:
    ContentCacheTest() { storage_.init(Production); }
    // Each call builds a new cache object, so what a later call reads must have come from the disk
    // and not from memory. The storage is a parameter so that a faulty one can be used for a
    // single step.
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
    // Fractions are cut towards zero: 12.9 gives 12 and -3.7 gives -3. Numbers past the 64-bit
    // range stop at its maximum; a plain conversion of 18446744073709551615 would give -1.
    // Anything that is not a number under exactly this language key reads as 0, the same as no
    // file.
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
    // The test writes the file itself, past the cache, so the folder has to be made first.
    fs::create_directories(fs::path(cacheFile).parent_path());
    for (const auto& c : cases) {
        writeFile(cacheFile, c.text);
        EXPECT_EQ(cache(storage_).readLastUpdate(request), c.seconds) << c.text;
    }
    // A damaged file is replaced by a fresh object on the next write.
    writeFile(cacheFile, "{broken");
    cache(storage_).writeLastUpdate(request, 77);
    EXPECT_EQ(readJsonFile(cacheFile), nlohmann::json({{"en", 77}}));
    // All languages of a product version share one file, so writing one must keep the others.
    cache(storage_).writeLastUpdate(contentRequest(1, "de"), 78);
    EXPECT_EQ(readJsonFile(cacheFile), nlohmann::json({{"en", 77}, {"de", 78}}));
}

// The final file is replaced by one rename: when the move fails, the previous content is still
// there (and still serves fallbacks), and the cache time stays.
TEST_F(ContentCacheTest, FailedMoveKeepsThePreviousContent) {
    FaultyStorage failing(storage_);
    failing.failMoves = true;
    const AtrionContentRequest request = contentRequest(4, "en");
    const std::string finalFile = cache(storage_).contentFilePath(request, false);
    const std::string temporary = cache(storage_).contentFilePath(request, true);
    ASSERT_FALSE(storage_.saveJsonFile({{"old", true}}, finalFile).failed());
    ASSERT_FALSE(storage_.saveJsonFile({{"new", true}}, temporary).failed());
    // The old time 100 differs from the clock's later 200, which shows whether a finalize has
    // touched it.
    cache(storage_).writeLastUpdate(request, 100);

    LogCapture log;
    EXPECT_TRUE(cache(failing).finalizeContentFile(temporary, request).failed());
    EXPECT_EQ(readJsonFile(finalFile), nlohmann::json({{"old", true}}));
    EXPECT_EQ(cache(storage_).readLastUpdate(request), 100);
    EXPECT_TRUE(log.anyLineContains("error|Failed to rename temporary JSON file from " + temporary + " to " + finalFile));
    EXPECT_TRUE(cache(storage_).canFallBack(request));

    // A successful finalize takes the cache time from the clock.
    clock_.seconds = 200;
    EXPECT_FALSE(cache(storage_).finalizeContentFile(temporary, request).failed());
    EXPECT_EQ(readJsonFile(finalFile), nlohmann::json({{"new", true}}));
    EXPECT_EQ(cache(storage_).readLastUpdate(request), 200);
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(cache(storage_).finalizeContentFile(temporary, request).failed());  // nothing left to move
    EXPECT_TRUE(log.contains(spdlog::level::warn, "Temporary JSON file does not exist: " + temporary));
}

// The image values are rewritten in the temporary file, before the one rename: a rewrite that
// cannot be written leaves the previous final file, never one with bare names.
TEST_F(ContentCacheTest, ImageValuesAreRewrittenBeforeTheMove) {
    FaultyStorage faulty(storage_);
    const AtrionContentRequest request = contentRequest(5, "en");
    const std::string finalFile = cache(storage_).contentFilePath(request, false);
    const std::string temporary = cache(storage_).contentFilePath(request, true);
    const nlohmann::json previous = {{"image", "/old/k1.png"}};
    ASSERT_FALSE(storage_.saveJsonFile(previous, finalFile).failed());
    ASSERT_FALSE(storage_.saveJsonFile({{"a", {{"image", "k1.png"}}}, {"b", {{"image", "k2.png"}}}}, temporary).failed());
    cache(storage_).writeLastUpdate(request, 100);
    const std::vector<std::string> names{"k1.png", "k2.png"};
    const std::vector<std::string> paths{"/images/k1.png", "/images/k2.png"};

    LogCapture log;
    // Only the first document write fails, so the second finalize succeeds on the same storage. It
    // also needs the temporary file to have kept its bare names, as the rewrite would not match
    // anything else.
    faulty.failDocumentWrite(1);
    EXPECT_TRUE(cache(faulty).finalizeContentFile(temporary, request, names, paths).failed());
    EXPECT_EQ(readJsonFile(finalFile), previous);
    EXPECT_EQ(cache(storage_).readLastUpdate(request), 100);
    EXPECT_TRUE(log.anyLineContains("error|Failed to rewrite the image values of " + temporary)) << log.text();

    clock_.seconds = 200;
    EXPECT_FALSE(cache(faulty).finalizeContentFile(temporary, request, names, paths).failed());
    EXPECT_EQ(readJsonFile(finalFile), nlohmann::json({{"a", {{"image", "/images/k1.png"}}},
                                                       {"b", {{"image", "/images/k2.png"}}}}));
    EXPECT_EQ(cache(storage_).readLastUpdate(request), 200);
    EXPECT_FALSE(fs::exists(temporary));
}

// A document text is written whole into a new key folder up to the limit that the readers of
// content files take; a larger one (a rewrite that grew) is refused and the file left as it was.
TEST_F(ContentCacheTest, DocumentTextsPastTheReadLimitAreRefused) {
    const std::string path = cache(storage_).contentFilePath(contentRequest(6, "en"), true);
    // The folder must not exist yet, so that the first store has to create it.
    ASSERT_FALSE(fs::exists(fs::path(path).parent_path()));
    // Two quotes and the limit minus two letters make exactly the limit in bytes. The space added
    // below brings it one byte over and is still valid JSON, so size is the only ground for
    // refusing it.
    const std::string atLimit = "\"" + std::string(kMaxDocumentFileSize - 2, 'a') + "\"";
    EXPECT_FALSE(cache(storage_).storeDocumentText(atLimit, path).failed());
    EXPECT_EQ(fs::file_size(path), kMaxDocumentFileSize);
    const ErrorCode refused = cache(storage_).storeDocumentText(atLimit + " ", path);
    EXPECT_EQ(refused.value, EFBIG);
    // Compared inside EXPECT_TRUE, so that a mismatch does not print two texts of the maximum
    // size.
    EXPECT_TRUE(readFile(path) == atLimit);
}

}  // namespace
}  // namespace Brannor::Velk::Testing
