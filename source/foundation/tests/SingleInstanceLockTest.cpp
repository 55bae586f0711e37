/*
 * Tests the lock that lets one instance of a named program run at a time, both between lockers in
 * one process and against a child process. The child reports over a pipe whether it came first,
 * and that answer also serves as the signal that its attempt at the lock is over. Each test works
 * in a TempEnvironment, which the child inherits, so both sides look for the lock in the same
 * runtime folder. The remaining tests cover the probe, unusable folders and the lock file's name.
 */
#include "foundation/IPlatformSupport.h"
#include "foundation/LinuxSingleInstanceLocker.h"

#include "LogCapture.h"
#include "SpecialFiles.h"
#include "TempEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to the child so that it sees the variables set by TempEnvironment. POSIX leaves the
// declaration to the program.
extern char** environ;

namespace Brannor::Velk {
namespace {

namespace fs = std::filesystem;
using Testing::LogCapture;
using Testing::TempEnvironment;
using Testing::writeFile;

// The lock holder program in a child process, talking over pipes.
class LockHolderProcess {
public:
    // If a pipe cannot be made, the members keep their -1 values and answer() returns an empty
    // string, which fails the caller's comparison.
    explicit LockHolderProcess(const std::string& name) {
        int toChild[2];
        int fromChild[2];
        // Close-on-exec keeps the parent's pipe ends out of children started later. A second child
        // holding the first one's input open would keep the first from seeing its end.
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The duplicates on descriptors 0 and 1 do not carry the close-on-exec flag, so they
        // survive into the new program.
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        const std::string program = Testing::buildPath("source/foundation/tests/foundation_lock_holder");
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(name.c_str()), nullptr};
        ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
        // The two closes that follow matter to answer(): if the parent kept the child's write end
        // open, a read after the child's death would block instead of reporting the end.
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        stdin_ = toChild[1];
        stdout_ = fromChild[0];
    }
    // The pipes are closed before the wait, since a child still reading its input would otherwise
    // keep waitpid blocked.
    ~LockHolderProcess() {
        if (stdin_ >= 0) ::close(stdin_);
        if (stdout_ >= 0) ::close(stdout_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }

    // Reads byte by byte up to the line end, so nothing beyond it is consumed. If the child ends
    // early, the result is whatever came before that.
    std::string answer() {
        std::string line;
        char c;
        while (::read(stdout_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    void kill() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        // The child has been reaped, so the destructor must not wait for this process id again.
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
};

TEST(SingleInstanceLock, SameProcessSecondLockerIsRefused) {
    TempEnvironment env;
    IPlatformSupport& platform = getPlatformSupport();
    {
        auto first = platform.createSingleInstanceLocker("Hollin");
        auto second = platform.createSingleInstanceLocker("Hollin");
        auto other = platform.createSingleInstanceLocker("Qorvane");
        EXPECT_TRUE(first->isFirstInstance());
        // Refusal within one process is a case of its own: classic fcntl record locks belong to
        // the process and would let the second locker in.
        EXPECT_FALSE(second->isFirstInstance());
        EXPECT_TRUE(other->isFirstInstance());
        EXPECT_TRUE(isSingleInstanceLockHeld("Hollin"));
    }
    // The lockers died with the block, which must release the lock at once.
    EXPECT_FALSE(isSingleInstanceLockHeld("Hollin"));
    EXPECT_TRUE(platform.createSingleInstanceLocker("Hollin")->isFirstInstance());
}

TEST(SingleInstanceLock, OtherProcessRefusedUntilHolderIsKilled) {
    TempEnvironment env;
    LockHolderProcess holder("Hollin");
    // Waiting for the answer makes sure the child already holds the lock before the probes below
    // run.
    ASSERT_EQ(holder.answer(), "first");
    EXPECT_TRUE(isSingleInstanceLockHeld("Hollin"));
    {
        LockHolderProcess second("Hollin");
        EXPECT_EQ(second.answer(), "second");
    }
    EXPECT_FALSE(getPlatformSupport().createSingleInstanceLocker("Hollin")->isFirstInstance());

    // SIGKILL leaves the holder no chance to clean up, so the lock has to vanish with the process
    // and cannot depend on the file being deleted.
    holder.kill();
    EXPECT_FALSE(isSingleInstanceLockHeld("Hollin"));
    EXPECT_TRUE(getPlatformSupport().createSingleInstanceLocker("Hollin")->isFirstInstance());
}

TEST(SingleInstanceLock, ProbingNeverTakesTheLock) {
    TempEnvironment env;
    EXPECT_FALSE(isSingleInstanceLockHeld("Hollin"));
    for (int i = 0; i < 100; ++i) {
        (void)isSingleInstanceLockHeld("Hollin");
        // A probe that kept the lock would make this locker come second. The locker itself is
        // released at the end of each round.
        auto locker = getPlatformSupport().createSingleInstanceLocker("Hollin");
        ASSERT_TRUE(locker->isFirstInstance()) << "probe " << i;
    }
}

// A FIFO in the lock file's place: the probe that clients run before starting the service must
// not wait for a writer.
TEST(SingleInstanceLock, ProbingAFifoDoesNotWait) {
    TempEnvironment env;
    const std::string path = singleInstanceLockPath("Hollin");
    ASSERT_TRUE(Testing::makeSpecialFile(path, Testing::SpecialFile::fifo));
    // Starts as true so that the false expected below can only come from the finished probe. A
    // plain open of a FIFO for reading blocks until a writer appears.
    bool held = true;
    EXPECT_TRUE(Testing::returnsWithin([&] { held = isSingleInstanceLockHeld("Hollin"); }, path,
                                       std::chrono::seconds(2)));
    EXPECT_FALSE(held);
}

TEST(SingleInstanceLock, AnUnusableRuntimeFolderIsAVisibleError) {
    TempEnvironment env;
    const std::string folder = env.runtimeDir() + "/brannor-velk";
    fs::create_directory(env.root() + "/elsewhere");
    const struct {
        const char* name;
        std::function<void()> spoil;
    } cases[] = {
        {"loose mode", [&] { fs::create_directory(folder); ::chmod(folder.c_str(), 0755); }},
        {"a link", [&] { fs::create_directory_symlink(env.root() + "/elsewhere", folder); }},
        {"a file", [&] { writeFile(folder, ""); }},
    };
    for (const auto& c : cases) {
        // Clears the previous case's obstacle. For a link this removes the link itself, not the
        // folder it leads to.
        fs::remove_all(folder);
        c.spoil();
        // The capture must exist before the locker, which logs its error while being created.
        LogCapture log;
        const auto locker = getPlatformSupport().createSingleInstanceLocker("Hollin");
        // Taken as first, as before, but the caller can see that no lock protects it.
        EXPECT_TRUE(locker->isFirstInstance()) << c.name;
        const ErrorCode error = locker->lockError();
        EXPECT_TRUE(error.failed()) << c.name;
        EXPECT_NE(error.toString().find(folder), std::string::npos) << error.toString();
        EXPECT_TRUE(log.contains(spdlog::level::err, "Single instance lock Hollin could not be taken: " + error.toString()))
            << log.text();
    }
    fs::remove_all(folder);
    const auto working = getPlatformSupport().createSingleInstanceLocker("Hollin");
    EXPECT_FALSE(working->lockError().failed());
    // The first locker is still alive, so this one is refused the lock. Coming second is a normal
    // answer and not a lock error.
    EXPECT_FALSE(getPlatformSupport().createSingleInstanceLocker("Hollin")->lockError().failed());
}

TEST(SingleInstanceLock, LockNamesStayInsideTheRuntimeFolder) {
    TempEnvironment env;
    // Each slash becomes an underscore while the dots stay, so the name forms a single path
    // component and cannot climb out of the folder.
    const std::string path = singleInstanceLockPath("../../evil");
    EXPECT_EQ(path, env.runtimeDir() + "/brannor-velk/BrannorSingleInstance_.._.._evil.lock");
}

}  // namespace
}  // namespace Brannor::Velk
