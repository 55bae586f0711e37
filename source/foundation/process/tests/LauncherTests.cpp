/*
 * Runs the launcher and startProcess against a fake program that records its arguments,
 * descriptors, process ids and session, then compares the record with what was asked for. Each
 * test that starts something builds a temporary environment, installs the fake under the name the
 * launcher expects and steers it through environment variables, which the started program
 * inherits. Because starts may return before the program has written anything, the tests wait for
 * the record file. Many also check that this process is left without a child.
 */
#include "foundation/IPlatformSupport.h"
#include "foundation/LinuxSingleInstanceLocker.h"
#include "foundation/VelkErrorCategory.h"
#include "foundation/process/Launcher.h"
#include "foundation/process/ProcessStart.h"

#include "LogCapture.h"
#include "TempEnvironment.h"
#include "TestProcesses.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Must match the path the launcher builds, or each start would end as a missing program.
std::string installedPath(const TempEnvironment& env, const std::string& program) {
    return env.programRoot() + "/Brannor/Qorvane/" + program;
}

// The recording fake program, installed where the launcher looks for program.
std::string installFake(TempEnvironment& env, const std::string& program) {
    const std::string path = installedPath(env, program);
    copyExecutable(VELK_FAKE_PROGRAM, path);
    return path;
}

// Sets the variable in this process, so programs started afterwards write their record to this
// path. Call it before the start.
std::string recordPath(TempEnvironment& env) {
    const std::string path = env.tmpDir() + "/record.txt";
    env.setVariable("VELK_FAKE_RECORD", path);
    return path;
}

// The fake renames a finished file to this path, so its existence means that the record is
// complete. An empty map means that nothing appeared within 10 seconds.
std::map<std::string, std::vector<std::string>> awaitRecord(const std::string& path) {
    if (!waitUntil([&] { return fs::exists(path); }, 10s)) return {};
    return parseRecord(readFile(path));
}

std::set<int> descriptorNumbers(const std::vector<std::string>& lines) {
    std::set<int> numbers;
    // A line looks like "0:/dev/null"; atoi stops at the colon and gives 0.
    for (const auto& line : lines) numbers.insert(std::atoi(line.c_str()));
    return numbers;
}

// Whether this process has any child at all, running or a zombie (nothing is reaped).
bool hasAnyChild() {
    siginfo_t info{};
    // With WNOHANG, waitid also returns 0 when children exist but none has ended, so only ECHILD
    // means that there is no child. WNOWAIT leaves a zombie in place for later checks.
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 || errno != ECHILD;
}

}  // namespace

TEST(DesktopAppArguments, FollowTheOptionsInFixedOrder) {
    const std::string qml =
        "-qmljsdebugger=port:65000,services:DebugMessages,QmlDebugger,V8Debugger,QmlInspector,DebugTranslation";
    // Differs from the string above only by "block," after the port.
    const std::string qmlBlock =
        "-qmljsdebugger=port:65000,block,services:DebugMessages,QmlDebugger,V8Debugger,QmlInspector,DebugTranslation";
    struct Case {
        DesktopAppLaunchOptions options;
        std::vector<std::string> arguments;
        std::string logLine;  // empty: no QML line
    };
    // The row of seven true values fixes the order. It yields six arguments, because the debug and
    // block options share one.
    const Case cases[] = {
        {{}, {}, ""},
        {{.fromService = true, .minVersionWarning = true}, {"--fromhollin", "--minversionwarning"}, ""},
        {{true, true, true, true, true, true, true},
         {qmlBlock, "--nointernet", "--fromhollin", "--wait", "--shutdownrequest", "--minversionwarning"},
         "Enabling QML debugging on port 65000. Blocking: true"},
        {{.wait = true, .qmlDebug = true}, {qml, "--wait"}, "Enabling QML debugging on port 65000. Blocking: true"},
        // The line reports the wait flag, whatever the block option puts into the argument.
        {{.qmlDebug = true, .qmlDebugBlock = true}, {qmlBlock}, "Enabling QML debugging on port 65000. Blocking: false"},
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps the log lines of an earlier case from satisfying this
        // one.
        LogCapture log;
        EXPECT_EQ(buildDesktopAppArguments(c.options), c.arguments);
        const auto entries = log.entries();
        if (c.logLine.empty()) {
            EXPECT_TRUE(entries.empty());
        } else {
            EXPECT_TRUE(log.contains(spdlog::level::info, c.logLine)) << c.logLine;
        }
    }
}

TEST(Launcher, StartDesktopAppPassesTheArgumentsAndForgetsTheChild) {
    TempEnvironment env;
    installFake(env, "Qorvane");
    const std::string record = recordPath(env);
    env.setVariable("VELK_FAKE_SLEEP_MS", "5000");  // still running when the launcher has returned
    // A descriptor the child must not inherit (as the service's lock would be).
    const int inheritable = ::open("/dev/null", O_RDONLY);
    // A number below 3 would prove nothing, since the child is expected to have 0-2 anyway.
    ASSERT_GE(inheritable, 3);

    const DesktopAppLaunchOptions options{.fromService = true, .noInternet = true, .minVersionWarning = true};
    Launcher launcher;
    LogCapture log;
    const auto before = std::chrono::steady_clock::now();
    const ErrorCode result = launcher.startDesktopApp(options);
    // The fake sleeps 5 seconds, so a return within 3 shows that the start did not wait for its
    // end.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);
    ::close(inheritable);
    ASSERT_FALSE(result.failed()) << result.toString();
    EXPECT_TRUE(log.contains(spdlog::level::info, "--nointernet --fromhollin --minversionwarning"));

    const auto started = awaitRecord(record);
    ASSERT_FALSE(started.empty());
    // Signal 0 sends nothing and only tests whether the process exists.
    EXPECT_EQ(::kill(std::stoi(started.at("pid").at(0)), 0), 0);  // still running after the launcher returned
    EXPECT_EQ(started.at("arg"), buildDesktopAppArguments(options));
    // Only the numbers are compared: this start is not hidden, so what 0-2 lead to depends on how
    // the tests are run.
    EXPECT_EQ(descriptorNumbers(started.at("fd")), (std::set<int>{0, 1, 2}));
    EXPECT_EQ(started.at("sid"), started.at("pid"));  // a session of its own
    EXPECT_NE(started.at("ppid").at(0), std::to_string(::getpid()));
    EXPECT_FALSE(hasAnyChild());  // so it can never become a zombie of ours
}

TEST(Launcher, StartServiceRunsHiddenWithoutArguments) {
    TempEnvironment env;
    installFake(env, "Hollin");
    const std::string record = recordPath(env);

    const ErrorCode result = Launcher().startService();
    ASSERT_FALSE(result.failed()) << result.toString();
    const auto started = awaitRecord(record);
    ASSERT_FALSE(started.empty());
    // The fake writes one "arg" line per argument, so a missing key means that there were none.
    EXPECT_EQ(started.count("arg"), 0u);
    // Comparing the whole list also shows that no descriptor beyond 2 was passed on.
    EXPECT_EQ(started.at("fd"), (std::vector<std::string>{"0:/dev/null", "1:/dev/null", "2:/dev/null"}));
    EXPECT_EQ(started.at("sid"), started.at("pid"));
    EXPECT_TRUE(waitUntil([] { return !hasAnyChild(); }, 5s));
}

TEST(Launcher, MissingProgramGivesTheKitCodeAndLogsThePath) {
    struct Case {
        const char* program;
        int32_t code;
        // Lambdas without captures convert to plain function pointers, so each row can carry its
        // own launcher call.
        ErrorCode (*start)(Launcher&);
    };
    const Case cases[] = {
        {"Hollin", VelkErrorStartingHollin, [](Launcher& l) { return l.startService(); }},
        {"Qorvane", VelkErrorStartingQorvane, [](Launcher& l) { return l.startDesktopApp({}); }},
    };
    for (const auto& c : cases) {
        // Nothing is installed in this environment, so the file check fails before a start is
        // tried.
        TempEnvironment env;
        Launcher launcher;
        LogCapture log;
        const ErrorCode result = c.start(launcher);
        const std::string path = installedPath(env, c.program);
        EXPECT_EQ(result.value, c.code) << c.program;
        EXPECT_EQ(result.category, &velkErrorCategory()) << c.program;
        EXPECT_EQ(result.message, path);
        EXPECT_TRUE(log.contains(spdlog::level::err, "Can't launch exe as path not found: " + path)) << c.program;
    }
}

// The path exists in each of these cases, so the file check passes and the error has to come from
// the start itself.
TEST(Launcher, RefusedStartGivesTheErrno) {
    struct Case {
        const char* what;
        int expectedErrno;
        void (*make)(const std::string& path);
    };
    const Case cases[] = {
        {"not executable", EACCES, [](const std::string& p) {
             // A real program, but mode 0644 leaves it without the execute right.
             copyExecutable(VELK_FAKE_PROGRAM, p);
             ::chmod(p.c_str(), 0644);
         }},
        {"no program format", ENOEXEC, [](const std::string& p) {
             // Executable by its mode, but with neither a program header nor a "#!" line, so exec
             // refuses it.
             writeFile(p, "just text\n");
             ::chmod(p.c_str(), 0755);
         }},
        {"a folder", EACCES, [](const std::string& p) { fs::create_directories(p); }},
    };
    for (const auto& c : cases) {
        TempEnvironment env;
        const std::string record = recordPath(env);
        const std::string path = installedPath(env, "Qorvane");
        fs::create_directories(fs::path(path).parent_path());
        c.make(path);

        const ErrorCode result = Launcher().startDesktopApp({});
        EXPECT_EQ(result.value, c.expectedErrno) << c.what << ": " << result.toString();
        // The generic category marks an errno of the start; exit codes of a waited program come in
        // the system category.
        EXPECT_EQ(result.category, &std::generic_category()) << c.what;
        EXPECT_EQ(result.message, path) << c.what;
        EXPECT_FALSE(hasAnyChild()) << c.what;
        EXPECT_FALSE(fs::exists(record)) << c.what;
    }
}

TEST(StartProcess, WaitedStartReturnsTheExitCodeOrStillRunning) {
    TempEnvironment env;
    // The blanks in the file name and in the argument would break a start that went through a
    // shell or a split command line.
    const std::string program = env.tmpDir() + "/fake program";
    copyExecutable(VELK_FAKE_PROGRAM, program);
    struct Case {
        const char* exitCode;
        const char* sleepMs;
        int32_t expected;
    };
    // The last row sleeps 5000 ms against a limit of 300 ms, so it returns 259 although the
    // program would later exit with 0.
    const Case cases[] = {
        {"0", "0", 0},
        {"7", "0", 7},
        {"0", "5000", kStillRunningExitCode},
    };
    for (const auto& c : cases) {
        env.setVariable("VELK_FAKE_EXIT_CODE", c.exitCode);
        env.setVariable("VELK_FAKE_SLEEP_MS", c.sleepMs);
        const auto before = std::chrono::steady_clock::now();
        // The flags stand for hidden, waiting and not elevated.
        const ErrorCode result = startProcess(program, {"an argument"}, makeVelkCode(VelkGeneralFailure), true, true,
                                              false, 300ms);
        // Less than the 5 seconds of sleep, so a start that ignored the limit would fail here.
        EXPECT_LT(std::chrono::steady_clock::now() - before, 4s) << c.sleepMs;
        EXPECT_EQ(result.value, c.expected) << c.sleepMs;
        EXPECT_EQ(result.category, &std::system_category());
        EXPECT_EQ(result.message, program);
    }
    // The program left running at the limit is reaped once it ends.
    EXPECT_TRUE(waitUntil([] { return !hasAnyChild(); }, 20s));
}

namespace {

// How the process that starts the service treats its children.
enum class HostKind { Plain, IgnoresSigchld, ReapsEveryChild };

// For the time of a test: SIGCHLD ignored, or a thread that reaps every child at once.
class HostBehaviour {
public:
    explicit HostBehaviour(HostKind kind) : kind_(kind) {
        if (kind_ == HostKind::IgnoresSigchld) {
            struct sigaction ignore {};
            // While SIGCHLD is ignored, the kernel keeps no status of ended children and waitpid
            // fails with ECHILD, so the start has to learn of the end in another way.
            ignore.sa_handler = SIG_IGN;
            ::sigaction(SIGCHLD, &ignore, &previous_);
        } else if (kind_ == HostKind::ReapsEveryChild) {
            reaper_ = std::thread([this] {
                while (!stop_) {
                    // Takes the status of whichever child has ended, before the code under test
                    // can. The pause keeps the loop from spinning while there is nothing to reap.
                    if (::waitpid(-1, nullptr, WNOHANG) <= 0) std::this_thread::sleep_for(1ms);
                }
            });
        }
    }
    ~HostBehaviour() {
        // Set before the join, since the thread leaves its loop only on this flag.
        stop_ = true;
        if (reaper_.joinable()) reaper_.join();
        if (kind_ == HostKind::IgnoresSigchld) ::sigaction(SIGCHLD, &previous_, nullptr);
    }

private:
    HostKind kind_;
    // Filled and put back only for IgnoresSigchld.
    struct sigaction previous_ {};
    // Atomic because the destructor writes it while the reaper thread reads it.
    std::atomic<bool> stop_{false};
    std::thread reaper_;
};

}  // namespace

// Runs each of the four cases under each of the three host kinds, twelve starts in all, and
// expects the same outcome whatever the host does with its children.
TEST(Launcher, WatchedServiceStartTellsHowTheServiceEnded) {
    TempEnvironment env;
    installFake(env, "Hollin");
    const std::string record = recordPath(env);
    struct Case {
        const char* exitCode;
        const char* sleepMs;
        bool lockHeldElsewhere;
        LockWaitOutcome::Kind kind;
        // Compared only for Ended; -1 fills the other rows.
        int status;
    };
    const Case cases[] = {
        {"1", "0", false, LockWaitOutcome::Ended, 1},
        {"0", "0", false, LockWaitOutcome::Ended, 0},
        // Still running at the limit, without the lock.
        {"0", "1500", false, LockWaitOutcome::NoLock, -1},
        // Another instance holds the lock: the start counts, whatever the new one does.
        {"1", "0", true, LockWaitOutcome::Locked, -1},
    };
    for (const HostKind host : {HostKind::Plain, HostKind::IgnoresSigchld, HostKind::ReapsEveryChild}) {
        for (const Case& c : cases) {
            const std::string what = std::string(c.exitCode) + " " + c.sleepMs + " host " +
                                     std::to_string(static_cast<int>(host));
            env.setVariable("VELK_FAKE_EXIT_CODE", c.exitCode);
            env.setVariable("VELK_FAKE_SLEEP_MS", c.sleepMs);
            // The path is the same in each round, so an old record would be read as that of the
            // new program.
            fs::remove(record);
            // Declared inside the loop, so the locker is gone before the next case starts.
            std::unique_ptr<LinuxSingleInstanceLocker> other;
            if (c.lockHeldElsewhere) other = std::make_unique<LinuxSingleInstanceLocker>("Hollin");
            LockWaitOutcome outcome;
            ErrorCode result;
            {
                // The scope ends the host behaviour right after the start. Otherwise the reaper or
                // the ignored signal could remove a child left behind before hasAnyChild looks for
                // it.
                const HostBehaviour behaviour(host);
                result = Launcher().startServiceAwaitingLock(300ms, 20ms, outcome);
            }
            ASSERT_FALSE(result.failed()) << result.toString() << " " << what;
            EXPECT_EQ(c.kind, outcome.kind) << what;
            if (c.kind == LockWaitOutcome::Ended) {
                EXPECT_EQ(c.status, outcome.exitStatus) << what;
            }
            // The intermediate is gone, and the service was never ours.
            EXPECT_FALSE(hasAnyChild()) << what;
            // With the lock already held, the start may return before the fake has written its
            // record, so the test waits for it.
            const auto started = awaitRecord(record);
            ASSERT_FALSE(started.empty()) << what;
            EXPECT_NE(started.at("ppid").at(0), std::to_string(::getpid())) << what;
            EXPECT_EQ(started.at("sid"), started.at("pid")) << what;
            EXPECT_EQ(started.at("fd"), (std::vector<std::string>{"0:/dev/null", "1:/dev/null", "2:/dev/null"}));
        }
    }
}

TEST(Launcher, WatchedServiceStartReturnsOnceTheLockIsTaken) {
    TempEnvironment env;
    installFake(env, "Hollin");
    const std::string record = recordPath(env);
    // The fake runs for 20 seconds and the wait allows 60, so an early return with Locked can only
    // come from the lock.
    env.setVariable("VELK_FAKE_SLEEP_MS", "20000");
    // The fake takes no lock: a locker of this process plays the service taking it after the start.
    std::unique_ptr<LinuxSingleInstanceLocker> serviceLock;
    std::thread service([&] {
        // The record shows that the program is running, so the lock is free at the start and taken
        // only afterwards.
        waitUntil([&] { return fs::exists(record); }, 10s);
        serviceLock = std::make_unique<LinuxSingleInstanceLocker>("Hollin");
    });
    LockWaitOutcome outcome;
    const ErrorCode result = Launcher().startServiceAwaitingLock(60s, 10ms, outcome);
    // Joined before the first ASSERT: a failed one returns from the test, and destroying a thread
    // that is still joinable ends the whole process.
    service.join();
    ASSERT_FALSE(result.failed()) << result.toString();
    EXPECT_EQ(LockWaitOutcome::Locked, outcome.kind);
    const auto started = awaitRecord(record);
    ASSERT_FALSE(started.empty());
    const int pid = std::stoi(started.at("pid").at(0));
    EXPECT_EQ(0, ::kill(pid, 0));  // still running: the start did not wait for its end
    ::kill(pid, SIGKILL);
    // The program was killed a moment ago, yet no zombie is left here because it was not our
    // child.
    EXPECT_FALSE(hasAnyChild());
}

// The file exists and is executable, so the failure comes from exec and has to reach the caller as
// an errno although an intermediate does the start.
TEST(Launcher, WatchedServiceStartOfAProgramThatCannotRunGivesTheErrno) {
    TempEnvironment env;
    const std::string path = installedPath(env, "Hollin");
    fs::create_directories(fs::path(path).parent_path());
    writeFile(path, "just text\n");
    ::chmod(path.c_str(), 0755);
    LockWaitOutcome outcome;
    const ErrorCode result = Launcher().startServiceAwaitingLock(5s, 10ms, outcome);
    EXPECT_EQ(ENOEXEC, result.value) << result.toString();
    EXPECT_EQ(&std::generic_category(), result.category);
    EXPECT_EQ(path, result.message);
    EXPECT_FALSE(hasAnyChild());
}

TEST(StartProcess, ElevatedStartIsRefused) {
    TempEnvironment env;
    const std::string record = recordPath(env);
    const std::string program = env.tmpDir() + "/fake";
    copyExecutable(VELK_FAKE_PROGRAM, program);
    // Neither hidden nor waiting, but elevated. The program exists, so the refusal is not the
    // missing-program result.
    const ErrorCode result = startProcess(program, {}, makeVelkCode(VelkGeneralFailure), false, false, true);
    EXPECT_TRUE(result.failed());
    EXPECT_EQ(result.message, program);
    EXPECT_FALSE(hasAnyChild());
    EXPECT_FALSE(fs::exists(record));
}

// A probe that took the lock even briefly could make a locker starting at that moment believe it
// is the second instance. The test therefore probes in one thread while lockers come and go in
// another.
TEST(Launcher, ServiceProbeNeverTakesTheLock) {
    TempEnvironment env;
    Launcher launcher;
    EXPECT_FALSE(launcher.isServiceRunning());

    std::atomic<bool> stop{false};
    std::atomic<int> probes{0};
    std::thread prober([&] {
        while (!stop) {
            launcher.isServiceRunning();
            ++probes;
        }
    });
    // Waits for the first probe, so the loop below does not run before the probing has begun.
    ASSERT_TRUE(waitUntil([&] { return probes > 0; }, 5s));
    // Lockers start and end while the probes run, as the service starts while a client asks.
    int secondInstances = 0;
    int cycles = 0;
    const int probesBefore = probes;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Goes on until there were both 300 starts and 1000 probes, or 5 seconds have passed. With 300
    // starts and 400 probes, for example, it continues.
    while ((cycles < 300 || probes - probesBefore < 1000) && std::chrono::steady_clock::now() < deadline) {
        // Destroyed at the end of each round, so the next one finds the lock free unless a probe
        // holds it.
        LinuxSingleInstanceLocker starting("Hollin");
        if (!starting.isFirstInstance()) ++secondInstances;
        // The old value is tested, so the check runs in rounds 0, 50, 100 and so on, while this
        // round's locker exists.
        if (cycles++ % 50 == 0) {
            EXPECT_TRUE(launcher.isServiceRunning());
        }
    }
    stop = true;
    prober.join();
    EXPECT_EQ(secondInstances, 0) << "in " << cycles << " starts";
    // With too few probes, the zero count of second instances would prove little.
    EXPECT_GE(probes - probesBefore, 1000);
    EXPECT_FALSE(launcher.isServiceRunning());
}

// Puts the fake program on PATH as xdg-open, so the tests see exactly what an opener would be
// given and no browser starts.
class OpenUrl : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string bin = env.tmpDir() + "/bin";
        copyExecutable(VELK_FAKE_PROGRAM, bin + "/xdg-open");
        const char* path = std::getenv("PATH");
        // The folder goes first because the search takes the first match; a real xdg-open further
        // along is not reached.
        env.setVariable("PATH", bin + ":" + (path ? path : "/usr/bin:/bin"));
        record = recordPath(env);
    }

    TempEnvironment env;
    std::string record;
    Launcher launcher;
};

TEST_F(OpenUrl, HandsTheUrlAsTheOnlyArgument) {
    // The characters ?, & and # have a meaning to a shell, so their unchanged arrival shows that
    // none was involved.
    const std::string url = "https://example.test/sign in?x=1&next=-v#top";
    const std::string encoded = "https://example.test/sign%20in?x=1&next=-v#top";
    EXPECT_TRUE(launcher.openUrl(url).failed());  // a raw blank is no URL
    const ErrorCode result = launcher.openUrl(encoded);
    ASSERT_FALSE(result.failed()) << result.toString();
    const auto opened = awaitRecord(record);
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.at("arg"), (std::vector<std::string>{encoded}));
}

TEST_F(OpenUrl, RefusesAnythingButWebPages) {
    // The rows fail for different reasons: another scheme, an option, no text, no host, a line
    // break, text before the scheme or missing slashes.
    const std::string refused[] = {
        "file:///etc/passwd", "/bin/sh", "-x", "--help", "", "javascript:alert(1)", "mailto:a@example.test",
        "https://", "https:///etc/passwd", "http://host/\nline", "xhttps://example.test", "https:example.test",
    };
    for (const auto& url : refused) {
        const ErrorCode result = launcher.openUrl(url);
        EXPECT_EQ(result.value, VelkGeneralFailure) << url;
        EXPECT_EQ(result.category, &velkErrorCategory()) << url;
        EXPECT_EQ(result.details.rfind("Failed to open URL with error: ", 0), 0u) << url;
    }
    EXPECT_FALSE(hasAnyChild());
    // The absence of a record cannot be waited for, so an opener started by mistake gets 100 ms to
    // write one.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(fs::exists(record));
    // An accepted URL at the end also shows that the refusals above did not come from an opener
    // that could not be started.
    EXPECT_FALSE(launcher.openUrl("HTTP://Example.test/").failed());  // the scheme is case-blind
}

TEST_F(OpenUrl, MissingOpenerIsAnError) {
    // PATH is set and not empty, so the search does not fall back to its default folders, where a
    // real xdg-open could be.
    env.setVariable("PATH", env.tmpDir() + "/empty");
    const ErrorCode result = launcher.openUrl("https://example.test/");
    EXPECT_EQ(result.value, VelkGeneralFailure);
    EXPECT_EQ(result.message, "https://example.test/");
    // 2 is ENOENT, which shellOpen reports when the search finds no opener.
    EXPECT_EQ(result.details, "Failed to open URL with error: Error 2: No such file or directory");
}
