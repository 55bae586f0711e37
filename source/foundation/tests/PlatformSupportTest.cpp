/*
 * Tests the folder lookup, path helpers and directory operations behind getPlatformSupport() on
 * the real file system. A TempEnvironment redirects the environment variables, and several tests
 * change them between calls on the same object, so the folders must be worked out anew for each
 * call. The temporary and runtime folders must also be private to the user, and a link planted in
 * their place must be refused. Failures show up as an empty path or as an ErrorCode, depending on
 * the function.
 */
#include "foundation/IPlatformSupport.h"
#include "foundation/VelkErrorCategory.h"

#include "TempEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Brannor::Velk {
namespace {

namespace fs = std::filesystem;
using Testing::TempEnvironment;
using Testing::writeFile;

TEST(PlatformSupport, FoldersFollowTheEnvironment) {
    TempEnvironment env;
    IPlatformSupport& platform = getPlatformSupport();
    const std::string pid = std::to_string(::getpid());
    // The effective user id in the name keeps users apart when they share one temporary folder.
    const std::string privateTmp = env.tmpDir() + "/Brannor-" + std::to_string(::geteuid());

    EXPECT_EQ(platform.getFolder(SingleUser, ""), env.dataHome() + "/Brannor");
    EXPECT_EQ(platform.getFolder(SingleUser, "Qorvane"), env.dataHome() + "/Brannor/Qorvane");
    // LogFiles gives the same folder as SingleUser; no Logs part is added at this level.
    EXPECT_EQ(platform.getFolder(LogFiles, "Qorvane"), env.dataHome() + "/Brannor/Qorvane");
    // The configured system folder is used as it stands, with no "Brannor" put in between. Only
    // the default at the end of this test carries that name.
    EXPECT_EQ(platform.getFolder(AllUsers, "Qorvane"), env.systemDataDir() + "/Qorvane");
    EXPECT_EQ(platform.getFolder(Temporary, ""), privateTmp + "/Qorvane_" + pid);
    EXPECT_EQ(platform.getFolder(Temporary, "x"), privateTmp + "/Qorvane_" + pid + "/x");
    // Numbers that match no folder kind give an empty string, so callers must check for it before
    // appending a file name.
    EXPECT_EQ(platform.getFolder(4, "x"), "");
    EXPECT_EQ(platform.getFolder(-1, "x"), "");
    EXPECT_EQ(platform.getProgramRoot(), env.programRoot());

    // Without XDG_DATA_HOME the data folder lies in the home folder; relative values do not count.
    env.setVariable("XDG_DATA_HOME", "relative/path");
    EXPECT_EQ(platform.getFolder(SingleUser, ""), env.home() + "/.local/share/Brannor");
    env.setVariable("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(platform.getFolder(SingleUser, ""), env.home() + "/.local/share/Brannor");
    env.setVariable("BRANNOR_SYSTEM_DATA_DIR", std::nullopt);
    EXPECT_EQ(platform.getFolder(AllUsers, ""), "/var/lib/Brannor");
}

TEST(PlatformSupport, TemporaryFolderBaseIsPrivate) {
    TempEnvironment env;
    const std::string privateTmp = env.tmpDir() + "/Brannor-" + std::to_string(::geteuid());
    // The lookup creates the private base as a side effect. It creates nothing inside it,
    // otherwise the plain remove further down would throw on a folder that is not empty.
    ASSERT_FALSE(getPlatformSupport().getFolder(Temporary, "").empty());
    struct stat st {};
    ASSERT_EQ(::lstat(privateTmp.c_str(), &st), 0);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so the mode must
    // be exactly 0700.
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // A planted link in its place is refused.
    fs::remove(privateTmp);
    fs::create_directory(env.root() + "/elsewhere");
    fs::create_directory_symlink(env.root() + "/elsewhere", privateTmp);
    // The link leads to a real directory, so a check that followed links would accept it.
    EXPECT_EQ(getPlatformSupport().getFolder(Temporary, "x"), "");
}

TEST(PlatformSupport, MissingHomeOrTemporaryFolderFallsBackToTheSystemOnes) {
    TempEnvironment env;
    IPlatformSupport& platform = getPlatformSupport();
    // The password database is the fallback when HOME is of no use. The returned entry may be
    // overwritten by a later lookup, so the path is copied into a string right away.
    const passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(entry, nullptr);
    const std::string passwordHome = entry->pw_dir;
    const std::string pid = std::to_string(::getpid());
    // Expected whenever TMPDIR is unset, names nothing or names something other than a folder.
    const std::string systemTmp = "/tmp/Brannor-" + std::to_string(::geteuid()) + "/Qorvane_" + pid + "/x";
    writeFile(env.root() + "/a-file", "");

    const struct {
        const char* name;
        std::optional<std::string> home;
        std::optional<std::string> tmpdir;
        std::string userFolder;
        std::string temporaryFolder;
    } cases[] = {
        {"no HOME", std::nullopt, env.tmpDir(), passwordHome + "/.local/share/Brannor/x",
         env.tmpDir() + "/Brannor-" + std::to_string(::geteuid()) + "/Qorvane_" + pid + "/x"},
        {"relative HOME", "home", env.tmpDir(), passwordHome + "/.local/share/Brannor/x",
         env.tmpDir() + "/Brannor-" + std::to_string(::geteuid()) + "/Qorvane_" + pid + "/x"},
        {"empty HOME, no TMPDIR", "", std::nullopt, passwordHome + "/.local/share/Brannor/x", systemTmp},
        {"TMPDIR missing", env.home(), env.root() + "/no-such-folder", env.home() + "/.local/share/Brannor/x",
         systemTmp},
        {"TMPDIR a file", env.home(), env.root() + "/a-file", env.home() + "/.local/share/Brannor/x", systemTmp},
    };
    // XDG_DATA_HOME takes precedence over HOME, so it has to go before the table can show any
    // effect of HOME.
    env.setVariable("XDG_DATA_HOME", std::nullopt);
    for (const auto& c : cases) {
        // Every case sets both variables, so none depends on what the one before it left behind.
        env.setVariable("HOME", c.home);
        env.setVariable("TMPDIR", c.tmpdir);
        EXPECT_EQ(platform.getFolder(SingleUser, "x"), c.userFolder) << c.name;
        EXPECT_EQ(platform.getFolder(Temporary, "x"), c.temporaryFolder) << c.name;
    }
    // A TMPDIR that does not exist is passed over and must not be created on the way.
    EXPECT_FALSE(fs::exists(env.root() + "/no-such-folder"));
}

TEST(PlatformSupport, ParentPath) {
    // A trailing slash is all that is removed from "/a/b/", which gives "/a/b". The root and bare
    // names have no parent and give an empty string, and a backslash is an ordinary character
    // here.
    const std::pair<const char*, const char*> table[] = {
        {"/a/b.txt", "/a"}, {"/a/b/", "/a/b"}, {"/x", "/"}, {"/", ""},
        {"b.txt", ""},      {"", ""},          {"a\\b", ""}, {"rel/x", "rel"},
    };
    for (const auto& [path, parent] : table) EXPECT_EQ(getPlatformSupport().getParentPath(path), parent) << path;
}

TEST(PlatformSupport, CreateAndRemoveDirectories) {
    TempEnvironment env;
    IPlatformSupport& platform = getPlatformSupport();
    const std::string deep = env.root() + "/x/y/z";
    ASSERT_FALSE(platform.createDirectories(deep).failed());
    EXPECT_TRUE(fs::is_directory(deep));
    const ErrorCode again = platform.createDirectories(deep);
    // Unlike std::filesystem::create_directories, an existing folder is reported as an error.
    // Callers that only need the folder to be there must tell EEXIST from other failures.
    EXPECT_EQ(again.value, EEXIST);
    EXPECT_EQ(again.category, &std::system_category());

    // A name without a folder part is refused, and the Velk category sets this apart from a system
    // error with the same number.
    const ErrorCode bare = platform.createDirectories("logs");
    EXPECT_EQ(bare.value, 1);
    EXPECT_EQ(bare.category, &velkErrorCategory());

    Testing::writeFile(deep + "/file.txt", "x");
    EXPECT_TRUE(platform.exists(deep + "/file.txt"));
    EXPECT_TRUE(platform.removePath(env.root() + "/x/y", false).failed()) << "not empty, not recursive";
    EXPECT_FALSE(platform.removePath(env.root() + "/x", true).failed());
    EXPECT_FALSE(platform.exists(env.root() + "/x"));
    // Removing a file that is not there counts as a failure, not as already done.
    EXPECT_TRUE(platform.removeFile(env.root() + "/missing").failed());
}

TEST(PlatformSupport, ExecutableFolderAndProcess) {
    IPlatformSupport& platform = getPlatformSupport();
    EXPECT_EQ(platform.getProcessId(), ::getpid());
    // The kernel's link names the running binary itself, so the result does not depend on the
    // working directory or on argv.
    EXPECT_EQ(platform.getExecutableFolder(), fs::read_symlink("/proc/self/exe").parent_path().string());
    EXPECT_EQ(platform.getPathSeparator(), "/");
}

// Gives each test its own environment and the path expected in it. Members are initialised in
// order of declaration, so env must stay above expected, which reads from it.
class RuntimeFolder : public ::testing::Test {
protected:
    TempEnvironment env;
    std::string expected = env.runtimeDir() + "/brannor-velk";
};

TEST_F(RuntimeFolder, CreatedPrivateAndReused) {
    std::string folder;
    ASSERT_FALSE(getPlatformSupport().getRuntimeFolder(folder).failed());
    EXPECT_EQ(folder, expected);
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // The second call meets the folder made by the first and must accept it instead of failing
    // because it exists.
    EXPECT_FALSE(getPlatformSupport().getRuntimeFolder(folder).failed());

    // Without a runtime directory the folder moves to the shared /tmp, where the user id has to be
    // part of the name.
    env.setVariable("XDG_RUNTIME_DIR", std::nullopt);
    std::string fallback;
    ASSERT_FALSE(getPlatformSupport().getRuntimeFolder(fallback).failed());
    EXPECT_EQ(fallback, "/tmp/brannor-velk-" + std::to_string(::geteuid()));
}

TEST_F(RuntimeFolder, RefusesLinkWrongModeAndForeignOwner) {
    std::string folder;
    // A link to a private folder is still a link.
    fs::create_directory(env.root() + "/target");
    ::chmod((env.root() + "/target").c_str(), 0700);
    // The target has the right owner and mode, so only the check for a link can refuse it.
    fs::create_directory_symlink(env.root() + "/target", expected);
    ErrorCode error = getPlatformSupport().getRuntimeFolder(folder);
    EXPECT_TRUE(error.failed());
    EXPECT_NE(error.toString().find("symbolic link"), std::string::npos) << error.toString();
    // A refused folder leaves the output string empty.
    EXPECT_TRUE(folder.empty());
    fs::remove(expected);

    // The mode is set by a separate chmod because the umask affects the mode that create_directory
    // gives.
    fs::create_directory(expected);
    ::chmod(expected.c_str(), 0755);
    error = getPlatformSupport().getRuntimeFolder(folder);
    EXPECT_TRUE(error.failed());
    EXPECT_NE(error.toString().find("mode 0700"), std::string::npos) << error.toString();

    ::chmod(expected.c_str(), 0700);
    // Mode 0700 has been restored, so the owner is the only thing left to object to. As root the
    // test can give the folder to user 12345, who differs from its own user id 0.
    if (::geteuid() != 0) GTEST_SKIP() << "changing the owner needs root";
    ASSERT_EQ(::chown(expected.c_str(), 12345, 12345), 0);
    error = getPlatformSupport().getRuntimeFolder(folder);
    EXPECT_TRUE(error.failed());
    EXPECT_NE(error.toString().find("another user"), std::string::npos) << error.toString();
}

}  // namespace
}  // namespace Brannor::Velk
