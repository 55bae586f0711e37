#include "foundation/IPlatformSupport.h"
#include "foundation/LinuxSingleInstanceLocker.h"

#include "TempEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Brannor::Velk {
namespace {

using Testing::TempEnvironment;

// The lock holder program in a child process, talking over pipes.
class LockHolderProcess {
public:
    explicit LockHolderProcess(const std::string& name) {
        int toChild[2];
        int fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        const std::string program = Testing::buildPath("source/foundation/tests/foundation_lock_holder");
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(name.c_str()), nullptr};
        ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        stdin_ = toChild[1];
        stdout_ = fromChild[0];
    }
    ~LockHolderProcess() {
        if (stdin_ >= 0) ::close(stdin_);
        if (stdout_ >= 0) ::close(stdout_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }

    std::string answer() {
        std::string line;
        char c;
        while (::read(stdout_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    void kill() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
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
        EXPECT_FALSE(second->isFirstInstance());
        EXPECT_TRUE(other->isFirstInstance());
        EXPECT_TRUE(isSingleInstanceLockHeld("Hollin"));
    }
    EXPECT_FALSE(isSingleInstanceLockHeld("Hollin"));
    EXPECT_TRUE(platform.createSingleInstanceLocker("Hollin")->isFirstInstance());
}

TEST(SingleInstanceLock, OtherProcessRefusedUntilHolderIsKilled) {
    TempEnvironment env;
    LockHolderProcess holder("Hollin");
    ASSERT_EQ(holder.answer(), "first");
    EXPECT_TRUE(isSingleInstanceLockHeld("Hollin"));
    {
        LockHolderProcess second("Hollin");
        EXPECT_EQ(second.answer(), "second");
    }
    EXPECT_FALSE(getPlatformSupport().createSingleInstanceLocker("Hollin")->isFirstInstance());

    holder.kill();
    EXPECT_FALSE(isSingleInstanceLockHeld("Hollin"));
    EXPECT_TRUE(getPlatformSupport().createSingleInstanceLocker("Hollin")->isFirstInstance());
}

TEST(SingleInstanceLock, ProbingNeverTakesTheLock) {
    TempEnvironment env;
    EXPECT_FALSE(isSingleInstanceLockHeld("Hollin"));
    for (int i = 0; i < 100; ++i) {
        (void)isSingleInstanceLockHeld("Hollin");
        auto locker = getPlatformSupport().createSingleInstanceLocker("Hollin");
        ASSERT_TRUE(locker->isFirstInstance()) << "probe " << i;
    }
}

TEST(SingleInstanceLock, LockNamesStayInsideTheRuntimeFolder) {
    TempEnvironment env;
    const std::string path = singleInstanceLockPath("../../evil");
    EXPECT_EQ(path, env.runtimeDir() + "/brannor-velk/BrannorSingleInstance_.._.._evil.lock");
}

}  // namespace
}  // namespace Brannor::Velk
