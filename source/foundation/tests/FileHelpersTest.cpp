/*
 * Checks the file, string and time helpers against real files and fixed tables. The file tests
 * work in a temporary folder of their own and look at both the returned error and what is on disk
 * afterwards, since a failed call must leave the caller's string or the old file as it was. The
 * table tests cover edge cases such as empty parts and trailing text.
 */
#include "foundation/FileHelpers.h"
#include "foundation/StringHelpers.h"
#include "foundation/TimeHelpers.h"
#include "foundation/VelkErrorCategory.h"

#include "TempEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Brannor::Velk {
namespace {

namespace fs = std::filesystem;
using Testing::readFile;
using Testing::TempEnvironment;
using Testing::writeFile;

TEST(FileHelpers, LoadFileToString) {
    TempEnvironment env;
    std::string text = "unchanged";
    // The string starts with a known text so that the check below shows a failed load does not
    // clear it.
    const ErrorCode missing = loadFileToString(env.root() + "/missing", text);
    EXPECT_EQ(missing.value, 1);
    EXPECT_EQ(missing.category, &velkErrorCategory());
    EXPECT_EQ(text, "unchanged");

    writeFile(env.root() + "/empty", "");
    EXPECT_FALSE(loadFileToString(env.root() + "/empty", text).failed());
    EXPECT_EQ(text, "");

    // Ten bytes with a carriage return and a NUL: loading must neither translate line ends nor
    // stop at the NUL.
    const std::string binary("line\r\n\0end", 10);
    writeFile(env.root() + "/binary", binary);
    EXPECT_FALSE(loadFileToString(env.root() + "/binary", text).failed());
    EXPECT_EQ(text, binary);
}

TEST(FileHelpers, WriteReplacesWholeFileAndKeepsMode) {
    TempEnvironment env;
    const std::string path = env.root() + "/file.txt";
    ASSERT_FALSE(writeStringToFile("first version, rather long", path).failed());
    ::chmod(path.c_str(), 0640);
    // The second text is shorter than the first, so an overwrite in place without truncation would
    // leave a tail.
    ASSERT_FALSE(writeStringToFile("second", path).failed());
    EXPECT_EQ(readFile(path), "second");
    struct stat st {};
    ::stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const std::string secret = env.root() + "/secret.txt";
    const std::uint8_t bytes[] = {1, 2, 3};
    // The file does not exist yet, so its mode comes from the options rather than from an older
    // file.
    ASSERT_FALSE(replaceFileContents(secret, bytes, {0600, true}).failed());
    ::stat(secret.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // No temporary files are left beside the target.
    for (const auto& entry : fs::directory_iterator(env.root())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

TEST(FileHelpers, FailedWriteIsAnErrorAndLeavesTheOldFile) {
    TempEnvironment env;
    const std::string path = env.root() + "/keep.txt";
    writeFile(path, "old content");

    // The target's path is a folder: the replacement cannot happen.
    fs::create_directory(env.root() + "/dir");
    EXPECT_TRUE(writeStringToFile("x", env.root() + "/dir").failed());
    EXPECT_TRUE(fs::is_directory(env.root() + "/dir"));

    // A missing folder.
    const ErrorCode missingFolder = writeStringToFile("x", env.root() + "/nope/file.txt");
    // Here the category is the generic one with an errno value, whereas a failed load above
    // reports value 1 in the Velk category.
    EXPECT_EQ(missingFolder.value, ENOENT);
    EXPECT_EQ(missingFolder.category, &std::generic_category());

    // A write that runs out of space (a file size limit stands in for a full disk).
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // The default action of SIGXFSZ ends the process; with the signal ignored, the write fails
    // with EFBIG instead.
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit drops to 4 bytes. The hard limit stays, so the process may raise the
    // soft one again without privileges.
    small.rlim_cur = 4;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const ErrorCode full = writeStringToFile("new content that does not fit", path);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // The limit and the handler apply to the whole process, so both are put back before the checks
    // read files or print.
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(full.value, EFBIG) << full.toString();
    EXPECT_EQ(readFile(path), "old content");
}

TEST(FileHelpers, MakeAbsolutePath) {
    EXPECT_EQ(makeAbsolutePath(std::string("/already/absolute")), "/already/absolute");
    EXPECT_EQ(makeAbsolutePath(std::string("name.txt")), (fs::current_path() / "name.txt").string());
}

TEST(FileHelpers, CanWriteNewFile) {
    TempEnvironment env;
    const std::string existing = env.root() + "/existing.txt";
    writeFile(existing, "keep");
    EXPECT_FALSE(canWriteNewFile(existing, "ctx"));
    EXPECT_EQ(readFile(existing), "keep");

    const std::string fresh = env.root() + "/new/folder/file.zip";
    // The probe creates the missing parent folders and leaves them, but no file remains at the
    // path itself.
    EXPECT_TRUE(canWriteNewFile(fresh, "ctx"));
    EXPECT_TRUE(fs::is_directory(env.root() + "/new/folder"));
    EXPECT_FALSE(fs::exists(fresh));
}

TEST(StringHelpers, SplitString) {
    // Empty parts at the start and in the middle are kept, but one at the end is dropped: "a;"
    // gives one part, ";a" gives two, and empty text gives none.
    const std::pair<const char*, std::vector<std::string>> table[] = {
        {"a;b", {"a", "b"}}, {";a", {"", "a"}}, {"a;", {"a"}}, {"", {}}, {"abc", {"abc"}}, {"a;;b", {"a", "", "b"}},
    };
    for (const auto& [text, parts] : table) EXPECT_EQ(splitString(text, ";"), parts) << text;
}

TEST(StringHelpers, ToHexString) {
    EXPECT_EQ(toHexString(255), "0xff");
    EXPECT_EQ(toHexString(0), "0x0");
    EXPECT_EQ(toHexString(0xDEADBEEF), "0xdeadbeef");
}

TEST(TimeHelpers, FormatAndParse) {
    EXPECT_EQ(formatIsoUtcTime(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(formatIsoUtcTime(1706690700), "2024-01-31T08:45:00Z");
    EXPECT_EQ(parseIsoUtcTime("2024-01-31T08:45:00Z"), 1706690700);
    EXPECT_EQ(parseIsoUtcTime(formatIsoUtcTime(1234567890)), 1234567890);
    // The whole text must match: a date without a time fails, and so does a valid time with
    // anything after it.
    for (const char* bad : {"", "yesterday", "2024-01-31", "2024-01-31T08:45:00Zextra"}) {
        EXPECT_FALSE(parseIsoUtcTime(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace Brannor::Velk
