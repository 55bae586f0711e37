// The update helper against the real service: Hollin runs, Pellock asks it to shut down for an
// installation and tells the outcome by its exit code.
#include "HollinProcess.h"
#include "TempEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn, so that a child sees the variables the fixture has set.
extern char** environ;

namespace Brannor::Velk::Testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An upper bound for waits that normally end much sooner; a test that meets it has failed.
constexpr auto kLimit = 60s;

// A child with its stdout and stderr in one file; killed and reaped on destruction.
class Child {
public:
    Child(std::vector<std::string> arguments, const std::string& console) {
        std::vector<char*> argv;
        // argv points into the strings of arguments, which therefore must not change until
        // posix_spawn has returned.
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // Appending lets several runs share one console file, so a single look at the end of a
        // test covers them together.
        posix_spawn_file_actions_addopen(&actions, 1, console.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        // Has to follow the open above: descriptor 2 becomes a copy of whatever 1 is at that
        // moment.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() { kill(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    // The exit code once it has ended within the limit (-1 for a signal), else nothing.
    std::optional<int> wait(std::chrono::milliseconds limit) {
        // A child that was reaped keeps its first result; asking waitpid again for the same pid
        // would fail.
        if (exitCode_ || pid_ <= 0) return exitCode_;
        int status = 0;
        // A time-out leaves exitCode_ empty, so the caller can tell "still running" from an exit
        // code and may wait again.
        if (waitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit))
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exitCode_;
    }
    void kill() {
        // Once reaped, the pid may belong to another process, so it must not be signalled.
        if (pid_ <= 0 || exitCode_) return;
        ::kill(pid_, SIGKILL);
        wait(30s);
    }

private:
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
};

// Starts a real service in a folder tree of its own for each test and runs the helper against it.
// Outcomes are read from exit codes, the two log files and the console file.
class PellockServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A test run under sudo would otherwise pass these on, and the helper would act for
        // another user with other folders.
        for (const char* variable : {"SUDO_UID", "SUDO_GID", "PKEXEC_UID"}) env.setVariable(variable, std::nullopt);
        fs::create_directories(env.dataHome() + "/Brannor/Qorvane");
        // Written before the service starts, so that it finds these settings at start-up.
        writeFile(env.dataHome() + "/Brannor/Qorvane/settings.json",
                  "{\"environmentType\":\"development\",\"exitPeriodKeepAlive\":60}");
        // The program root of the test holds no desktop app: the service cannot launch one.
        service = std::make_unique<HollinProcess>(std::vector<std::string>{}, env.root() + "/hollin-stderr");
        // The helper must not meet a service that is still starting; the log line marks the point
        // from which requests can be sent.
        ASSERT_TRUE(waitUntil([] { return readHollinLog().find("Running - waiting for clients and Gui app") !=
                                          std::string::npos; },
                              kLimit))
            << readHollinLog();
    }

    std::unique_ptr<Child> startPellock(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), VELK_PELLOCK);
        return std::make_unique<Child>(std::move(arguments), console());
    }
    int runPellock(const std::vector<std::string>& arguments) {
        // -2 stands for "did not end in time or did not start", apart from real exit codes (0 to
        // 255) and from -1 for a signal.
        return startPellock(arguments)->wait(kLimit).value_or(-2);
    }
    std::string console() const { return env.root() + "/console.txt"; }
    std::string pellockLog() const { return readFile(env.dataHome() + "/Brannor/Qorvane/Logs/pellock.txt"); }
    bool serviceLogHas(const std::string& text) const { return readHollinLog().find(text) != std::string::npos; }
    std::size_t serviceLogCount(const std::string& text) const {
        const std::string log = readHollinLog();
        std::size_t count = 0;
        // Moves on by the whole length of the text, so matches do not overlap: "aa" counts twice
        // in "aaaa".
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
        return count;
    }

    // Declared before service and so destroyed after it: the folders outlive the process that uses
    // them.
    TempEnvironment env;
    std::unique_ptr<HollinProcess> service;
};

TEST_F(PellockServiceTest, FreeModuleIsDoneAtOnceAndTheUpdateShutdownEndsTheService) {
    // Without a module and without the update flag the request asks for nothing that could block,
    // so the answer comes at once.
    EXPECT_EQ(runPellock({"--shutdown-module-processes"}), 0) << pellockLog() << readHollinLog();
    EXPECT_EQ(runPellock({"--shutdown-module-processes", "--checkModule", env.root() + "/NotLoadedByAnyone.so"}), 0)
        << pellockLog() << readHollinLog();
    EXPECT_TRUE(serviceLogHas("Shutdown request done.")) << readHollinLog();
    EXPECT_TRUE(service->running()) << "without the clients flag the service goes on";

    // The update flag sets shutdownVelkClients in the request, and that makes the service itself
    // end.
    EXPECT_EQ(runPellock({"--shutdown-for-update", "--title", "Update 9"}), 0) << pellockLog() << readHollinLog();
    EXPECT_NE(pellockLog().find("Pellock: HOLN shutdown finished. Installation can proceed."), std::string::npos)
        << pellockLog();
    EXPECT_EQ(service->waitForExit(kLimit), std::optional<int>(0)) << "no clients: the service ends for the update";
    EXPECT_EQ(service->standardError(), "");
    // The console file gathers the output of the three runs; the helper must have printed nothing
    // in any of them.
    EXPECT_EQ(readFile(console()), "");
}

TEST_F(PellockServiceTest, MappedModuleKeepsTheServiceWaitingUntilItsProcessEnds) {
    // A process whose program file is the module the installer replaces: a copy of sleep.
    const std::string module = env.root() + "/ModuleLocker";
    // A running program has its own file mapped, so the copy counts as a loaded module at a path
    // no other process uses.
    fs::copy_file("/bin/sleep", module);
    fs::permissions(module, fs::perms::owner_all);
    // Only the module's processes, then the whole update (which ends the service, so it comes last).
    const std::vector<std::vector<std::string>> cases{
        {"--shutdown-module-processes", "--checkModule", module},
        {"--shutdown-for-update", "--checkModule", module, "--title", "Update 9"},
    };
    // The same service serves both passes and its log keeps growing, so pass n expects n + 1
    // matching lines: one in the first pass, two in the second.
    for (std::size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(::testing::PrintToString(cases[n]));
        Child locker({module, "600"}, env.root() + "/locker.txt");
        // posix_spawn returns once the program runs: the module is mapped from here on.
        ASSERT_TRUE(locker.started());

        auto pellock = startPellock(cases[n]);
        ASSERT_TRUE(pellock->started());
        ASSERT_TRUE(waitUntil([&] { return serviceLogCount("Module is locked by other processes") == n + 1; }, kLimit))
            << readHollinLog();
        // An empty result means the helper is still waiting. The service has already reported the
        // lock, so this is no slow start.
        EXPECT_FALSE(pellock->wait(1500ms)) << "the module is still loaded\n" << pellockLog();

        // Kills and reaps the process, which releases the mapping; only now can the service answer
        // that the module is free.
        locker.kill();
        EXPECT_EQ(pellock->wait(kLimit), std::optional<int>(0)) << pellockLog() << readHollinLog();
        EXPECT_EQ(serviceLogCount("No processes are locking '" + module + "' anymore"), n + 1) << readHollinLog();
        // Written by the helper's own check after the service's answer, the one that gives exit
        // code 0.
        EXPECT_NE(pellockLog().find("Pellock module: '" + module + "' is not loaded."), std::string::npos)
            << pellockLog();
    }
    EXPECT_NE(pellockLog().find("Pellock: HOLN shutdown finished. Installation can proceed."), std::string::npos)
        << pellockLog();
    // The second pass carried the update flag, so the service is expected to end by itself.
    EXPECT_EQ(service->waitForExit(kLimit), std::optional<int>(0));
    EXPECT_EQ(service->standardError(), "");
    EXPECT_EQ(readFile(console()), "");
}

}  // namespace
}  // namespace Brannor::Velk::Testing
