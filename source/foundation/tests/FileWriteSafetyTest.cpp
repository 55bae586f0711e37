/*
 * Tests that replacing a file holds up under threads, killed processes, long names and size
 * limits. The writes go through a temporary copy beside the target, so many tests end by listing
 * the folder for copies left behind. An advisory lock tells a live writer's copy from an abandoned
 * one, which a later write to the same target removes. The last test covers reading, where a file
 * over the limit is refused and the caller's buffer stays as it was.
 */
#include "foundation/FileHelpers.h"
#include "foundation/IPlatformSupport.h"
#include "foundation/UniqueFd.h"

#include "TempEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Brannor::Velk {
namespace {

namespace fs = std::filesystem;
using Testing::readFile;
using Testing::TempEnvironment;
using Testing::writeFile;

// A missing path gives a value that no expected mode equals, so it counts as wrong in the checks.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return static_cast<mode_t>(-1);
    return st.st_mode & 07777;
}

std::vector<std::string> temporaryCopies(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".tmp-") != std::string::npos) names.push_back(name);
    }
    return names;
}

// The umask belongs to the whole process, so the destructor restores it even when a failed ASSERT
// leaves the test early.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : saved_(::umask(mask)) {}
    ~UmaskScope() { ::umask(saved_); }

private:
    mode_t saved_;
};

// The kinds run side by side because the umask is shared by all threads: a writer that changed it
// for a moment to get an exact mode would give another thread's file or folder the wrong one.
TEST(FileWriteSafety, ConcurrentWritersAndFolderCreatorsAllGetTheirModes) {
    TempEnvironment env;
    const UmaskScope umask(022);
    const std::string root = env.root() + "/concurrent";
    fs::create_directory(root);

    // Each kind of write and the mode it must end with.
    struct Kind {
        const char* name;
        FileWriteOptions options;
        mode_t expected;
    };
    // With umask 022, 0666 becomes 0644, while 0640 stays 0640 because it has no write bit for
    // group or others to lose.
    const Kind kinds[] = {
        {"plain", {0666, false}, 0644},
        {"secret", {0600, true}, 0600},
        {"exact", {0640, true}, 0640},
        {"narrow", {0640, false}, 0640},
    };
    constexpr int kWritesPerThread = 150;
    constexpr int kFolders = 1500;
    std::atomic<bool> failed{false};

    std::vector<std::thread> threads;
    for (const Kind& kind : kinds) {
        threads.emplace_back([&, kind] {
            const std::uint8_t bytes[] = {'x'};
            for (int i = 0; i < kWritesPerThread; ++i) {
                // The kind and the index make each path unique, so no two threads write the same
                // target here.
                const std::string path = root + "/" + kind.name + "-" + std::to_string(i);
                if (replaceFileContents(path, bytes, kind.options).failed()) failed = true;
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < kFolders; ++i) {
            const std::string path = root + "/folder-" + std::to_string(i) + "/inner";
            if (getPlatformSupport().createDirectories(path).failed()) failed = true;
        }
    });
    for (auto& thread : threads) thread.join();
    ASSERT_FALSE(failed);

    int wrong = 0;
    for (const Kind& kind : kinds) {
        for (int i = 0; i < kWritesPerThread; ++i) {
            const std::string path = root + "/" + kind.name + "-" + std::to_string(i);
            if (modeOf(path) != kind.expected) ++wrong;
        }
    }
    // Both levels are checked, as createDirectories makes the outer folder on the way to the inner
    // one; 0777 less 022 is 0755.
    for (int i = 0; i < kFolders; ++i) {
        const std::string folder = root + "/folder-" + std::to_string(i);
        if (modeOf(folder) != 0755 || modeOf(folder + "/inner") != 0755) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    // The umask can only be read by setting it, so this sets the expected value and compares the
    // one returned.
    EXPECT_EQ(::umask(022), 022u) << "the process umask was changed";
    EXPECT_TRUE(temporaryCopies(root).empty());
}

TEST(FileWriteSafety, NamesUpToTheLimitCanBeWritten) {
    TempEnvironment env;
    const std::string folder = env.root();
    // "\xc3\xa9" is one character in two bytes: the shortened copy name never splits it.
    std::string twoByte;
    while (twoByte.size() + 2 <= NAME_MAX) twoByte += "\xc3\xa9";
    // With NAME_MAX at 255 the lengths are 243, 244, 244, 255 and 254 bytes. The marker ".tmp-"
    // and six closing characters take 11 bytes, so a name over 244 bytes cannot appear whole in
    // its copy's name.
    const std::string names[] = {
        std::string(NAME_MAX - 12, 'n'),
        std::string(NAME_MAX - 11, 'n'),
        std::string(244, 'i'),
        std::string(NAME_MAX, 'm'),
        twoByte,
    };
    for (const auto& name : names) {
        const std::string path = folder + "/" + name;
        ASSERT_FALSE(writeStringToFile("content of " + std::to_string(name.size()), path).failed()) << name.size();
        EXPECT_EQ(readFile(path), "content of " + std::to_string(name.size()));
        const std::string prefix = temporaryFilePrefix(name);
        // The 6 is the room for the characters that follow the prefix and complete a copy's name,
        // like "Abc123" in the next test.
        EXPECT_LE(prefix.size() + 6, static_cast<std::size_t>(NAME_MAX)) << name.size();
    }
    // Two long names that share their start get copies of their own.
    const std::string first = std::string(250, 'p') + "1";
    // Both names have 251 bytes and differ only in the last, so cutting them to a common length
    // alone would give the same prefix.
    const std::string second = std::string(250, 'p') + "2";
    EXPECT_NE(temporaryFilePrefix(first), temporaryFilePrefix(second));
    EXPECT_TRUE(temporaryCopies(folder).empty());
    // One byte over the limit cannot be a file name at all, so the write must report an error.
    EXPECT_TRUE(writeStringToFile("x", folder + "/" + std::string(NAME_MAX + 1, 'o')).failed());
}

TEST(FileWriteSafety, AbandonedCopiesAreRemovedAndLiveOnesKept) {
    TempEnvironment env;
    const std::string folder = env.root();
    const std::string path = folder + "/access.txt";
    const std::string prefix = temporaryFilePrefix("access.txt");

    struct Copy {
        std::string name;
        bool heldByLiveWriter;
        bool removed;
    };
    // Only a name made of this target's prefix and exactly six characters counts as its copy, and
    // it goes only if no writer holds it.
    const std::vector<Copy> copies = {
        {prefix + "Abc123", false, true},
        {prefix + "Zz9Yy8", false, true},
        {prefix + "Live01", true, false},
        {temporaryFilePrefix("access.txt.old") + "Abc123", false, false},  // another file's copy
        {prefix + "toolong7", false, false},                                // not a copy's name
    };
    // Closing a descriptor drops its lock, so these stay open until the test ends.
    std::vector<UniqueFd> liveWriters;
    for (const auto& copy : copies) {
        writeFile(folder + "/" + copy.name, "ID token of an interrupted write");
        if (copy.heldByLiveWriter) {
            UniqueFd fd(::open((folder + "/" + copy.name).c_str(), O_RDWR | O_CLOEXEC));
            struct flock lock {};
            // The zero l_len left by the initialiser locks the whole file. An open file
            // description lock also conflicts with other descriptors in this same process, which
            // an ordinary process-owned lock would not.
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            ASSERT_EQ(::fcntl(fd.get(), F_OFD_SETLK, &lock), 0);
            liveWriters.push_back(std::move(fd));
        }
    }
    // The cleanup has no call of its own; it happens as part of this write to the target.
    ASSERT_FALSE(writeStringToFile("new", path).failed());
    EXPECT_EQ(readFile(path), "new");
    for (const auto& copy : copies) EXPECT_EQ(!fs::exists(folder + "/" + copy.name), copy.removed) << copy.name;
}

TEST(FileWriteSafety, KilledWritersLeaveNothingAfterTheNextWrite) {
    TempEnvironment env;
    const std::string path = env.root() + "/access.txt";
    // 256 KiB makes each write last longer, which gives the kill a better chance to land inside
    // one.
    const std::string content(256 * 1024, 't');
    // The wait before the kill grows from 2 ms in the first round to 11.5 ms in the last, so the
    // rounds stop the child at different points.
    for (int round = 0; round < 20; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child never leaves this loop, so it cannot return into the test framework and run
        // the remaining tests a second time.
        if (child == 0) {
            for (;;) (void)writeStringToFile(content, path);
        }
        // Let it get into its writes, then kill it wherever it is.
        ::usleep(static_cast<useconds_t>(2000 + 500 * round));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    // The kernel releases a dead process's locks, so this write can tell that whatever copies the
    // killed children left are abandoned.
    ASSERT_FALSE(writeStringToFile("last", path).failed());
    EXPECT_EQ(readFile(path), "last");
    EXPECT_TRUE(temporaryCopies(env.root()).empty());
}

TEST(FileWriteSafety, WritersOfOneFileNeverRemoveEachOthersCopies) {
    TempEnvironment env;
    const std::string path = env.root() + "/settings.json";
    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    // All four threads replace the same file, 600 writes in total. Each write may look for
    // abandoned copies while the others' are in use, and removing one of those would make its
    // owner fail.
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            const std::string content = "writer " + std::to_string(t);
            for (int i = 0; i < 150; ++i) {
                if (writeStringToFile(content, path).failed()) ++failures;
            }
        });
    }
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(failures, 0);
    // Any writer may come last, so only the common start of the text is checked.
    EXPECT_EQ(readFile(path).rfind("writer ", 0), 0u);
    EXPECT_TRUE(temporaryCopies(env.root()).empty());
}

TEST(FileLimits, LargeFilesAreRefusedBeforeTheyAreRead) {
    TempEnvironment env;
    const std::string path = env.root() + "/large.bin";
    {
        // A sparse file: large on paper, nothing on disk.
        UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        // One byte over the limit is the smallest size that must be refused.
        ASSERT_EQ(::ftruncate(fd.get(), static_cast<off_t>(kMaxBinaryFileSize) + 1), 0);
    }
    std::vector<std::uint8_t> bytes = {7};
    const ErrorCode refused = readBinaryFile(path, bytes);
    EXPECT_EQ(refused.value, EFBIG) << refused.toString();
    // The earlier content, a single 7, shows that a refused read does not touch the buffer.
    EXPECT_EQ(bytes, std::vector<std::uint8_t>{7});
    std::string text = "kept";
    EXPECT_EQ(loadFileToString(path, text).value, EFBIG);

    writeFile(path, std::string(100, 'x'));
    // The limit is inclusive: 100 bytes are refused at 99 and accepted at 100.
    EXPECT_EQ(readBinaryFile(path, bytes, 99).value, EFBIG);
    EXPECT_FALSE(readBinaryFile(path, bytes, 100).failed());
    EXPECT_EQ(bytes.size(), 100u);
}

}  // namespace
}  // namespace Brannor::Velk
