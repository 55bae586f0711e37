/*
 * Tests the helper at three levels. Option parsing and check identities run in this process
 * against fakes, so no service is needed. The PellockProgram tests start the built program with a
 * scripted peer in place of the service and read its exit code, log and console file. The last
 * test forks a child for each case, because a change of user ids cannot be tried in the test
 * process itself. Cases that switch users need root and an account made for the test, and are
 * skipped otherwise.
 */
#include "InvokingUser.h"
#include "Pellock.h"

#include "foundation/VelkErrorCategory.h"

#include "LogCapture.h"
#include "TempEnvironment.h"
#include "TestProcesses.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Given to posix_spawn in start, so that the helper sees the variables each test has set.
extern char** environ;

namespace Brannor::Velk {
namespace {

namespace fs = std::filesystem;
using Testing::ChildProcess;
using Testing::readFile;
using Testing::TempEnvironment;
using Testing::waitUntil;

// Records what the helper asks; the service's state is scripted.
class FakeLauncher final : public ILauncher {
public:
    ErrorCode startService() override {
        ++starts;
        // Starting fails by design: the tests can follow the path up to the start of the service
        // without a socket being opened.
        return makeVelkCode(VelkErrorStartingHollin);
    }
    ErrorCode startDesktopApp(const DesktopAppLaunchOptions&) override { return {}; }
    ErrorCode openUrl(const std::string&) override { return {}; }
    bool isServiceRunning() override { return running; }
    // False unless a test changes it, which sends shutdownForInstallation down its "not running"
    // branch.
    bool running = false;
    int starts = 0;
};

// Each row lists the items as the program would get them, its own path first, and then the five
// values parseOptions must leave behind.
TEST(PellockOptions, ParsedAsInstallersWriteThem) {
    const struct {
        std::vector<std::string> items;
        bool forUpdate, moduleProcesses;
        std::string module, title, process;
    } cases[] = {
        {{"p"}, false, false, "", "", ""},
        {{"p", "--shutdown-for-update", "--title", "Update 2"}, true, false, "", "Update 2", ""},
        {{"p", "--checkModule", "lib/x.so", "--shutdown-module-processes"}, false, true, "lib/x.so", "", ""},
        // The value of --checkModule is also read as an option of the second group.
        {{"p", "--checkModule", "--title", "T"}, false, false, "--title", "T", ""},
        {{"p", "--checkModule", "--shutdown-module-processes"}, false, true, "--shutdown-module-processes", "", ""},
        // Values of --title and --checkProcess are never options.
        {{"p", "--title", "--checkProcess", "x"}, false, false, "", "--checkProcess", ""},
        {{"p", "--checkProcess", "--shutdown-for-update"}, false, false, "", "", "--shutdown-for-update"},
        // A value option at the end has no value; repeated options keep the last value.
        {{"p", "--title"}, false, false, "", "", ""},
        {{"p", "--checkModule"}, false, false, "", "", ""},
        {{"p", "--checkProcess", "a", "--checkProcess", "b"}, false, false, "", "", "b"},
        // Whole, exact and case-sensitive; the program's own path is never an option.
        {{"--shutdown-for-update", "--Shutdown-For-Update", "--shutdown-for-update=1", "-title", "x"},
         false, false, "", "", ""},
    };
    for (const auto& c : cases) {
        FakeLauncher launcher;
        // A new object for each row, because parseOptions adds to what is already set and never
        // clears it.
        Pellock pellock(launcher);
        pellock.parseOptions(c.items);
        const std::string name = ::testing::PrintToString(c.items);
        EXPECT_EQ(pellock.shutdownForUpdate(), c.forUpdate) << name;
        EXPECT_EQ(pellock.shutdownModuleProcesses(), c.moduleProcesses) << name;
        EXPECT_EQ(pellock.module(), c.module) << name;
        EXPECT_EQ(pellock.title(), c.title) << name;
        EXPECT_EQ(pellock.process(), c.process) << name;
        // Parsing alone must not open a socket or send anything; the state would then be Waiting.
        EXPECT_EQ(pellock.state(), PellockState::Idle) << name;
    }
}

TEST(PellockOptions, ServiceThatCannotStartIsAFailure) {
    TempEnvironment env;
    // The link /proc/self/exe resolves to the test program, whose file is mapped while it runs.
    // Its name therefore serves as a module that is certainly in use.
    const std::string module = fs::canonical("/proc/self/exe").filename().string();
    FakeLauncher launcher;
    Pellock pellock(launcher);
    Testing::LogCapture log;
    // The test program itself holds the module: the service would have to be started.
    EXPECT_EQ(pellock.run({"p", "--shutdown-module-processes", "--checkModule", module}), 2);
    // One attempt and no retry: the error of startService goes straight back to run.
    EXPECT_EQ(launcher.starts, 1);
    EXPECT_TRUE(log.contains(spdlog::level::info, "Pellock: Hollin could not be started."));
    // run writes the bare number for a failed shutdown, unlike a failed check, which it writes
    // with toString as the next test expects.
    EXPECT_TRUE(log.contains(spdlog::level::err, "Pellock error: 3"));
}

// Counts the switches of the checks' identity; entering fails when asked to.
class FakeCheckIdentity final : public ICheckIdentity {
public:
    ErrorCode enterCheck() override {
        // Failed attempts count too, so the table can expect one enter where the switch was
        // refused.
        ++enters;
        return failEnter ? makeVelkCode(VelkGeneralFailure) : ErrorCode();
    }
    ErrorCode leaveCheck() override {
        ++leaves;
        return {};
    }
    bool failEnter = false;
    int enters = 0, leaves = 0;
};

// Follows the number of identity switches through run: one pair for each check that is reached,
// none for a run without checks.
TEST(PellockOptions, EachCheckRunsWithTheCheckIdentity) {
    const std::string module = fs::canonical("/proc/self/exe").filename().string();
    const struct {
        std::vector<std::string> items;
        bool failEnter;
        // One number serves for enters and leaves, since runCheck leaves even after a failed
        // enter. With --shutdown-module-processes and a free module it is 2: once before the
        // service would be started, once in run afterwards.
        int exitCode, switches;
    } cases[] = {
        {{"p"}, false, 0, 0},
        {{"p", "--checkModule", "velk-no-such-module.so", "--checkProcess", "velk-no-such-process"}, false, 0, 2},
        // A module in use ends the run before the process check.
        {{"p", "--checkModule", module, "--checkProcess", "velk-no-such-process"}, false, 1, 1},
        // The service is not running: the module is checked before it would be started.
        {{"p", "--shutdown-module-processes", "--checkModule", "velk-no-such-module.so"}, false, 0, 2},
        {{"p", "--checkModule", module}, true, 2, 1},
        {{"p", "--checkProcess", "velk-no-such-process"}, true, 2, 1},
    };
    for (const auto& c : cases) {
        const std::string name = ::testing::PrintToString(c.items);
        FakeLauncher launcher;
        FakeCheckIdentity identity;
        identity.failEnter = c.failEnter;
        Pellock pellock(launcher, identity);
        Testing::LogCapture log;
        EXPECT_EQ(pellock.run(c.items), c.exitCode) << name;
        // The error line must appear exactly in the rows where entering fails; a check that merely
        // finds something in use is no error.
        EXPECT_EQ(log.contains(spdlog::level::err, "Pellock error: ERROR: GeneralFailure"), c.failEnter) << name;
        EXPECT_EQ(identity.enters, c.switches) << name;
        EXPECT_EQ(identity.leaves, c.switches) << name;
        // No row may reach the start of the service, not even the one with
        // --shutdown-module-processes, because its module is free.
        EXPECT_EQ(launcher.starts, 0) << name;
    }
}

// The helper as an installer runs it: a real process, its outcome in the exit code.
class PellockProgram : public ::testing::Test {
protected:
    // Without this a test run under sudo would have the helper switch to the invoking user and log
    // elsewhere.
    void SetUp() override {
        env.setVariable("SUDO_UID", std::nullopt);
        env.setVariable("SUDO_GID", std::nullopt);
        env.setVariable("PKEXEC_UID", std::nullopt);
    }

    pid_t start(const std::vector<std::string>& arguments) {
        std::vector<std::string> strings{VELK_PELLOCK};
        strings.insert(strings.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        // The pointers lead into strings, which stays unchanged and alive until the spawn below
        // has returned.
        for (auto& s : strings) argv.push_back(s.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // Opened for appending, so the output of several runs collects in one file; tests that
        // compare it exactly remove it first.
        posix_spawn_file_actions_addopen(&actions, 1, console().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, VELK_PELLOCK, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return rc == 0 ? pid : -1;
    }

    // The exit code, or -1 when the program did not end in time (it is killed then).
    static int finish(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(60)) {
        int status = 0;
        // WNOHANG keeps waitpid from blocking, so the limit holds even if the program hangs.
        const bool ended = waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit);
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            // The killed child was reaped first, so no zombie is left behind.
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    int run(const std::vector<std::string>& arguments) { return finish(start(arguments)); }

    std::string console() const { return env.root() + "/console.txt"; }
    // The log lies below the test's own data folder and is read anew on each call, since the
    // helper writes it from another process.
    std::string log() const { return readFile(env.dataHome() + "/Brannor/Qorvane/Logs/pellock.txt"); }
    bool logHas(const std::string& text) const { return log().find(text) != std::string::npos; }
    // The peer writes the request it received here, which lets a test compare what went over the
    // socket.
    std::string record() const { return env.root() + "/request.txt"; }

    std::unique_ptr<ChildProcess> startPeer(const std::string& script) {
        auto peer = std::make_unique<ChildProcess>(VELK_SERVICE_PEER, std::vector<std::string>{script, record()});
        // Null tells the caller that the peer never became ready; the tests assert on it before
        // they start the helper.
        return peer->waitForReady() ? std::move(peer) : nullptr;
    }

    TempEnvironment env;
};

TEST_F(PellockProgram, ChecksWithoutTheService) {
    // A separate process that keeps the probe module loaded for the whole test, so both the module
    // check and the process check have something to find.
    ChildProcess holder(VELK_MODULE_HOST, {VELK_PROBE_MODULE});
    ASSERT_TRUE(holder.waitForReady());
    // Only the file name is passed on, not the full path, so these rows cover the search by name.
    const std::string mapped = fs::path(VELK_PROBE_MODULE).filename().string();
    const std::string program = fs::path(VELK_MODULE_HOST).filename().string();
    // The same name in capitals must not match: process names are compared with regard to case.
    std::string upperProgram = program;
    for (char& ch : upperProgram) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));

    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        const char* logLine;
    } cases[] = {
        {{}, 0, nullptr},
        {{"--checkModule", mapped}, 1, "' is loaded."},
        {{"--checkModule", "velk-no-such-module.so"}, 0, "Pellock module: 'velk-no-such-module.so' is not loaded."},
        {{"--checkProcess", program}, 1, "' is loaded."},
        {{"--checkProcess", upperProgram}, 0, "' is not loaded."},
        {{"--shutdown-for-update"}, 0, "Pellock: Hollin is not running."},
        {{"--shutdown-for-update", "--checkModule", "velk-no-such-module.so", "--shutdown-module-processes"}, 0,
         "Pellock: Hollin is not running."},
    };
    for (const auto& c : cases) {
        const std::string name = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(run(c.arguments), c.exitCode) << name;
        // The first row has no line to look for, because a run without options checks nothing.
        if (c.logLine) {
            EXPECT_TRUE(logHas(c.logLine)) << name << "\n" << log();
        }
    }
    // With no service running and no module held, both shutdown rows must end before the start of
    // the service and before a request.
    EXPECT_FALSE(logHas("could not be started")) << log();
    EXPECT_FALSE(logHas("Clients need to quit")) << log();
    EXPECT_EQ(readFile(console()), "");
}

// Each row names the script the peer follows, the helper's options, and the request and exit code
// they lead to. "clients" is 1 with --shutdown-for-update and 0 without it; a --title at the end
// has no value, so the title stays empty.
TEST_F(PellockProgram, ShutdownAnsweredByTheService) {
    const struct {
        const char* script;
        std::vector<std::string> arguments;
        int exitCode;
        std::string request;
        const char* logLine;
    } cases[] = {
        {"done", {"--shutdown-for-update", "--title", "Update 7"}, 0, "module=\ntitle=Update 7\nclients=1\n",
         "Pellock: HOLN shutdown finished. Installation can proceed."},
        {"cancelled", {"--shutdown-for-update"}, 1, "module=\ntitle=\nclients=1\n",
         "Pellock: user canceled quit of HOLN clients. Installation of QOR update can't proceed."},
        {"other-then-done", {"--shutdown-for-update", "--title"}, 0, "module=\ntitle=\nclients=1\n",
         "Pellock: HOLN shutdown finished."},
        // Only the module's processes: the module is tested again after the shutdown.
        {"done", {"--shutdown-module-processes", "--checkModule", "velk-gone.so"}, 0,
         "module=velk-gone.so\ntitle=\nclients=0\n", "Pellock module: 'velk-gone.so' is not loaded."},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.script) + " " + ::testing::PrintToString(c.arguments);
        // A request left from the row before could otherwise pass for this one's.
        fs::remove(record());
        // Belongs to this pass of the loop, so it is gone before the next row starts its own peer.
        const auto peer = startPeer(c.script);
        ASSERT_TRUE(peer) << name;
        EXPECT_EQ(run(c.arguments), c.exitCode) << name << "\n" << log();
        EXPECT_EQ(readFile(record()), c.request) << name;
        // Shows that the helper found the peer as a running service and did not try to start
        // another.
        EXPECT_TRUE(logHas("Pellock: Hollin is running. Clients need to quit before being able to update.")) << name;
        EXPECT_TRUE(logHas(c.logLine)) << name << "\n" << log();
    }
    EXPECT_EQ(readFile(console()), "");
}

TEST_F(PellockProgram, ServiceThatNeverTakesTheRequestIsAFailure) {
    // The service's lock is held but nobody listens: the send times out after 10 s.
    const auto peer = startPeer("no-socket");
    ASSERT_TRUE(peer);
    // Exit code 2 and not 1: nobody cancelled, the helper itself could not do its work.
    EXPECT_EQ(run({"--shutdown-for-update"}), 2);
    EXPECT_TRUE(logHas("Pellock: error: sending request to HOLN for shutdown failed. ")) << log();
    // Two lines are expected for one failure: shutdownForInstallation names the step, then run
    // adds the error number.
    EXPECT_TRUE(logHas("Pellock error: ")) << log();
    EXPECT_EQ(readFile(console()), "");
}

TEST_F(PellockProgram, ServiceThatEndsWithoutAnsweringEndsTheWait) {
    auto peer = startPeer("silent");
    ASSERT_TRUE(peer);
    // Started without waiting for its end, because the service has to die while the helper is
    // still polling.
    const pid_t pellock = start({"--shutdown-for-update"});
    ASSERT_GT(pellock, 0);
    // The request has arrived and the helper waits: then the service dies.
    ASSERT_TRUE(waitUntil([&] { return !readFile(record()).empty(); }, std::chrono::seconds(30)));
    const auto killedAt = std::chrono::steady_clock::now();
    // Destroying the peer ends its process, after which isServiceRunning turns false in the
    // helper's loop.
    peer.reset();
    EXPECT_EQ(finish(pellock), 2);
    // The wait has no time limit of its own; ending well within the 60 s of finish shows that the
    // helper noticed the loss of the service.
    EXPECT_LT(std::chrono::steady_clock::now() - killedAt, std::chrono::seconds(20));
    EXPECT_TRUE(logHas("Pellock: error: Hollin ended without answering the shutdown request.")) << log();
    EXPECT_EQ(readFile(console()), "");
}

// A user id that names no account.
uid_t unknownUid() {
    // The search goes upwards until getpwuid finds nobody: if 54321 and 54322 were taken, the
    // result would be 54323.
    uid_t uid = 54321;
    while (::getpwuid(uid)) ++uid;
    return uid;
}

// An account made for one test and removed with everything it left in /tmp.
class TestUser {
public:
    // A constructor cannot return a failure here, so it stops at the first step that goes wrong
    // and created stays false; tests assert on created before using the account.
    TestUser() {
        // mkdtemp writes the generated name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char folder[] = "/tmp/velk-pellock-home-XXXXXX";
        if (!::mkdtemp(folder)) return;
        home = folder;
        // The process id keeps test programs that run at the same time from using the same account
        // name.
        name = "velkpellock" + std::to_string(::getpid());
        const std::string command = "useradd --no-create-home --user-group --shell /usr/sbin/nologin --home-dir '" +
                                    home + "' " + name + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return;
        if (const passwd* entry = ::getpwnam(name.c_str())) {
            uid = entry->pw_uid;
            gid = entry->pw_gid;
            // The folder was made by root and must be handed over, or the helper could not create
            // its log folders after the switch.
            created = ::chown(home.c_str(), uid, gid) == 0;
        }
    }
    ~TestUser() {
        // uid is set only after the account was found, so nothing is removed for an account that
        // was never made; with 0 the folders of root would be meant.
        if (uid != 0) {
            std::error_code ec;
            // The forms with an error code do not throw, which matters inside a destructor.
            fs::remove_all("/tmp/brannor-velk-" + std::to_string(uid), ec);
            fs::remove_all("/tmp/Brannor-" + std::to_string(uid), ec);
            (void)std::system(("userdel " + name + " >/dev/null 2>&1").c_str());
        }
        if (!home.empty()) {
            std::error_code ec;
            fs::remove_all(home, ec);
        }
    }
    TestUser(const TestUser&) = delete;
    TestUser& operator=(const TestUser&) = delete;

    // The place the log takes when XDG_DATA_HOME is unset: become drops that variable if its
    // folder is not the user's, and sets HOME to the account's folder.
    std::string logFile() const { return home + "/.local/share/Brannor/Qorvane/Logs/pellock.txt"; }

    bool created = false;
    std::string name, home;
    uid_t uid = 0;
    gid_t gid = 0;
};

// An installer running Pellock with sudo for a user: the checks see root's processes, while the
// log (and every folder and the service) stay the user's.
TEST_F(PellockProgram, AsRootForAUserChecksEveryProcess) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    TestUser user;
    ASSERT_TRUE(user.created);
    // Runs as root. The switched helper could not look into this process as the user, so finding
    // it shows that enterCheck really took root back.
    ChildProcess holder(VELK_MODULE_HOST, {VELK_PROBE_MODULE});
    ASSERT_TRUE(holder.waitForReady());
    const std::string mapped = fs::path(VELK_PROBE_MODULE).filename().string();
    const std::string program = fs::path(VELK_MODULE_HOST).filename().string();
    env.setVariable("SUDO_UID", std::to_string(user.uid));
    env.setVariable("SUDO_GID", std::to_string(user.gid));
    // The leak check at exit traces the process, which a process that changed its ids may not be.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    // Appended to the options already set, so those stay in force.
    env.setVariable("ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0");

    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        const char* logLine;
    } cases[] = {
        {{"--checkModule", mapped}, 1, "' is loaded."},
        {{"--checkProcess", program}, 1, "' is loaded."},
        {{"--checkModule", "velk-no-such-module.so", "--checkProcess", program}, 1, "' is loaded."},
        {{"--shutdown-for-update"}, 0, "Pellock: Hollin is not running."},
    };
    for (const auto& c : cases) {
        const std::string name = ::testing::PrintToString(c.arguments);
        // The log is read from the user's home, not from the test's data folder, because that
        // folder belongs to root here and become drops it.
        EXPECT_EQ(run(c.arguments), c.exitCode) << name << "\n" << readFile(user.logFile());
        EXPECT_NE(readFile(user.logFile()).find(c.logLine), std::string::npos) << name;
    }
    struct stat st {};
    ASSERT_EQ(::stat(user.logFile().c_str(), &st), 0);
    // Had the log been set up before the switch, or while root was in effect, the file would
    // belong to root.
    EXPECT_EQ(st.st_uid, user.uid);
    EXPECT_NE(readFile(user.logFile()).find("Pellock runs as root on behalf of " + user.name), std::string::npos);
    EXPECT_EQ(readFile(console()), "");
}

// A group id that names no group.
gid_t unknownGid() {
    // Searches upwards like unknownUid, with the group database in place of the accounts.
    gid_t gid = 54321;
    while (::getgrgid(gid)) ++gid;
    return gid;
}

// Ids that are no plain number, or name no account or group, are refused: exit 2, the reason on
// the console (and in root's own log, which lies in root's own folders here).
TEST_F(PellockProgram, AsRootRefusesWhomItCannotActFor) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    const std::string unknown = std::to_string(unknownUid());
    const std::string unknownGroup = std::to_string(unknownGid());
    const struct {
        // No value means the variable is unset, which differs from an empty text: an empty
        // SUDO_UID is refused as malformed, while an unset one lets PKEXEC_UID be read.
        std::optional<std::string> sudoUid, sudoGid, pkexecUid;
        std::string reason;
    } cases[] = {
        {"12x", std::nullopt, std::nullopt, "SUDO_UID is not a user number"},
        {" 65534", "65534", std::nullopt, "SUDO_UID is not a user number"},
        {"+65534", "65534", std::nullopt, "SUDO_UID is not a user number"},
        {"65534 ", "65534", std::nullopt, "SUDO_UID is not a user number"},
        {"", std::nullopt, std::nullopt, "SUDO_UID is not a user number"},
        {"65534", "-1", std::nullopt, "SUDO_GID is not a group number"},
        {"65534", "+65534", std::nullopt, "SUDO_GID is not a group number"},
        {"65534", "0x10", std::nullopt, "SUDO_GID is not a group number"},
        {std::nullopt, std::nullopt, " 65534", "PKEXEC_UID is not a user number"},
        {unknown, "65534", std::nullopt, "user " + unknown + " is unknown"},
        {std::nullopt, std::nullopt, unknown, "user " + unknown + " is unknown"},
        {"65534", unknownGroup, std::nullopt, "group " + unknownGroup + " is unknown"},
    };
    for (const auto& c : cases) {
        env.setVariable("SUDO_UID", c.sudoUid);
        env.setVariable("SUDO_GID", c.sudoGid);
        env.setVariable("PKEXEC_UID", c.pkexecUid);
        // The helper appends to this file, and the comparison below expects the message of this
        // run alone.
        fs::remove(console());
        // The module named is free, so a run that got as far as the check would return 0; the 2
        // shows that the run ended before it.
        EXPECT_EQ(run({"--checkModule", "velk-no-such-module.so"}), 2) << c.reason;
        EXPECT_EQ(readFile(console()), "Pellock: error: cannot act for the invoking user: " + c.reason + "\n");
        EXPECT_TRUE(logHas("Pellock: error: cannot act for the invoking user: " + c.reason)) << log();
    }
}

// sudo may keep the user's HOME or XDG_DATA_HOME: a refused run writes nothing there, so the
// user's later runs still have their log.
TEST_F(PellockProgram, RefusedRunLeavesTheUsersFoldersAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    TestUser user;
    ASSERT_TRUE(user.created);
    const std::string dataHome = user.home + "/.local/share";
    fs::create_directories(dataHome);
    // create_directories ran as root, so both levels are given to the user; otherwise the valid
    // run at the end could not create its folders below them.
    for (const std::string& folder : {user.home + "/.local", dataHome}) ASSERT_EQ(::chown(folder.c_str(), user.uid, user.gid), 0);
    const std::string unknown = std::to_string(unknownUid());
    const struct {
        const char* name;
        // An unset data folder makes the helper fall back on HOME, which points at the user's
        // folder as well, so both ways into it are covered.
        std::optional<std::string> sudoUid, sudoGid, xdgDataHome;
    } refused[] = {
        {"unknown user, the user's XDG_DATA_HOME", unknown, std::nullopt, dataHome},
        {"unknown user, the user's HOME", unknown, std::nullopt, std::nullopt},
        {"uid with a sign", "+" + std::to_string(user.uid), std::to_string(user.gid), dataHome},
        {"unknown group", std::to_string(user.uid), std::to_string(unknownGid()), dataHome},
    };
    env.setVariable("HOME", user.home);
    for (const auto& c : refused) {
        env.setVariable("SUDO_UID", c.sudoUid);
        env.setVariable("SUDO_GID", c.sudoGid);
        env.setVariable("XDG_DATA_HOME", c.xdgDataHome);
        fs::remove(console());
        EXPECT_EQ(run({"--shutdown-for-update"}), 2) << c.name;
        EXPECT_NE(readFile(console()).find("Pellock: error: cannot act for the invoking user: "), std::string::npos)
            << c.name;
        // Even an empty log folder would count: created by root, it would keep the user from
        // writing a log later.
        EXPECT_TRUE(fs::is_empty(dataHome)) << c.name;
    }

    // The counterpart to the refused runs: the same folders with valid ids must work and give a
    // log owned by the user.
    env.setVariable("SUDO_UID", std::to_string(user.uid));
    env.setVariable("SUDO_GID", std::to_string(user.gid));
    env.setVariable("XDG_DATA_HOME", dataHome);
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    env.setVariable("ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0");
    EXPECT_EQ(run({"--shutdown-for-update"}), 0);
    EXPECT_NE(readFile(user.logFile()).find("Pellock: Hollin is not running."), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(user.logFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, user.uid);
}

// The identities a run as root takes: each case runs in a child of its own. After the switch a
// check takes root back and gives it up again; a program started then has the user's ids alone.
TEST(PellockInvokingUser, RootActsForTheInvokingUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    TempEnvironment env;
    const std::string unknown = std::to_string(unknownUid());
    // Without a switch enterCheck and leaveCheck do nothing, so the uid is 0 during and after the
    // check, and the started program shows four zeros.
    const std::string asRoot = " check 0 0 started 0 0 0 0";
    const struct {
        const char* name;
        std::map<std::string, std::optional<std::string>> variables;
        std::string expected;  // "<kind> <euid> <egid> <XDG_RUNTIME_DIR or -> check <euid in, after> started <uids>"
    } cases[] = {
        {"no invoking user", {{"SUDO_UID", std::nullopt}, {"PKEXEC_UID", std::nullopt}},
         "actsAsRoot 0 0 " + env.runtimeDir() + asRoot},
        {"sudo", {{"SUDO_UID", "65534"}, {"SUDO_GID", "65534"}, {"PKEXEC_UID", std::nullopt}},
         "switched 65534 65534 - check 0 65534 started 65534 65534 65534 65534"},
        {"pkexec", {{"SUDO_UID", std::nullopt}, {"SUDO_GID", std::nullopt}, {"PKEXEC_UID", "65534"}},
         "switched 65534 65534 - check 0 65534 started 65534 65534 65534 65534"},
        {"bad number", {{"SUDO_UID", "12x"}, {"PKEXEC_UID", std::nullopt}}, "failed 0 0 " + env.runtimeDir() + asRoot},
        // No account: no home, log folder or groups to act with, whatever SUDO_GID says.
        {"unknown user", {{"SUDO_UID", unknown}, {"SUDO_GID", "65534"}, {"PKEXEC_UID", std::nullopt}},
         "failed 0 0 " + env.runtimeDir() + asRoot},
        {"unknown pkexec user", {{"SUDO_UID", std::nullopt}, {"SUDO_GID", std::nullopt}, {"PKEXEC_UID", unknown}},
         "failed 0 0 " + env.runtimeDir() + asRoot},
        {"signed number", {{"SUDO_UID", "+65534"}, {"SUDO_GID", "65534"}, {"PKEXEC_UID", std::nullopt}},
         "failed 0 0 " + env.runtimeDir() + asRoot},
        {"unknown group", {{"SUDO_UID", "65534"}, {"SUDO_GID", std::to_string(unknownGid())}, {"PKEXEC_UID", std::nullopt}},
         "failed 0 0 " + env.runtimeDir() + asRoot},
    };
    for (const auto& c : cases) {
        // Set before the fork, because the child inherits the environment as it is at that moment.
        for (const auto& [variable, value] : c.variables) env.setVariable(variable, value);
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        // The child changes its ids and environment for itself alone; the test process stays root
        // and can go on to the next row.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            InvokingUser identity;
            const InvokingUserResult result = identity.become();
            // Indexed by the number of the enum value, so the order must match
            // InvokingUserResult::Kind.
            const char* kinds[] = {"unchanged", "actsAsRoot", "switched", "failed"};
            const char* runtime = std::getenv("XDG_RUNTIME_DIR");
            std::string line = std::string(kinds[static_cast<int>(result.kind)]) + " " + std::to_string(::geteuid()) +
                               " " + std::to_string(::getegid()) + " " + (runtime ? runtime : "-");
            // The effective uid is read between entering and leaving; for a switched run it must
            // be 0 here and 65534 after leaveCheck.
            const bool entered = !identity.enterCheck().failed();
            line += " check " + (entered ? std::to_string(::geteuid()) : "failed");
            const bool left = !identity.leaveCheck().failed();
            line += " " + (left ? std::to_string(::geteuid()) : "failed") + " started";
            // awk reads its own status file, so the four numbers are the real, effective, saved
            // and file system uid of a started program. The saved one is the point: 65534 there
            // means the program cannot return to root.
            if (FILE* started = ::popen("awk '/^Uid:/ {print $2, $3, $4, $5}' /proc/self/status", "r")) {
                char ids[128] = {};
                // Cut at the line break, so that the whole result stays on one line for the
                // comparison.
                if (std::fgets(ids, sizeof ids, started)) line += " " + std::string(ids, std::strcspn(ids, "\n"));
                ::pclose(started);
            }
            (void)::write(pipeFds[1], line.data(), line.size());
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        std::string seen;
        char buffer[256];
        // Reads until the end of the pipe, which comes only once no writer is left; the parent's
        // own write end is closed before this for that reason.
        for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<size_t>(n));
        ::close(pipeFds[0]);
        ::waitpid(child, nullptr, 0);
        EXPECT_EQ(seen, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace Brannor::Velk
