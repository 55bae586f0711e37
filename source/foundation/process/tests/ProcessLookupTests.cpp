/*
 * Checks the process lookups against real child processes rather than fakes. The tests copy the
 * small host program, and the probe library where needed, to names of their own, start the copies
 * and wait until they run before asking the lookups about them. Waiting matters because the host
 * writes "ready" only after its library is loaded. Some tests search by module path, the others by
 * program name or by the name a process was started under.
 */
#include "foundation/FolderKind.h"
#include "foundation/IPlatformSupport.h"
#include "foundation/Utf.h"
#include "foundation/process/ProcFs.h"
#include "foundation/process/ProcessLookup.h"

#include "LogCapture.h"
#include "TempEnvironment.h"
#include "TestProcesses.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;
namespace fs = std::filesystem;

namespace {

// The lambda takes unsigned char because toupper is undefined for negative values, which a plain
// char above 127 can be.
std::string upperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// A name of its own for this test run, so parallel runs never find each other's children.
std::string uniqueName(const std::string& prefix) { return prefix + std::to_string(::getpid()); }

// Replaces a file the way an installer does: a new file renamed over the old one.
void replaceFile(const std::string& source, const std::string& target) {
    // Copying beside the target and renaming gives the path a new file, while running processes
    // keep the old one mapped. Writing into the old file would change it under them, and no
    // "(deleted)" entry would appear.
    copyExecutable(source, target + ".new");
    ASSERT_EQ(std::rename((target + ".new").c_str(), target.c_str()), 0);
}

}  // namespace

TEST(ModuleTest, FindsLoadedLibraryInAnyLetterCaseAndAfterReplacement) {
    TempEnvironment env;
    // The kernel lists resolved paths in maps, so the temporary folder is made canonical for the
    // text search in maps further down to match.
    const std::string library = fs::canonical(env.tmpDir()).string() + "/Modules/libVelkProbe.so";
    const std::string hostName = uniqueName("velk-module-host-");
    const std::string host = fs::canonical(env.tmpDir()).string() + "/" + hostName;
    copyExecutable(VELK_PROBE_MODULE, library);
    copyExecutable(VELK_MODULE_HOST, host);
    ChildProcess first(host, {library});
    ChildProcess second(host, {library});
    ASSERT_TRUE(first.waitForReady());
    ASSERT_TRUE(second.waitForReady());

    // Runs before and after the replacement with the same expectations, since replacing files must
    // not change any answer.
    auto check = [&](const char* stage) {
        struct Probe {
            std::string path;
            bool found;
        };
        // A match may cover just the last folder and file name, in any case, as in the third
        // probe. A longer file name or the same name in another folder must not match.
        const Probe probes[] = {
            {library, true},
            {upperCase(library), true},
            {"modules/LIBVELKPROBE.so", true},
            {host, true},  // the program file counts as a module
            {library + ".1", false},
            {env.tmpDir() + "/Other/libVelkProbe.so", false},
        };
        for (const auto& probe : probes) {
            EXPECT_EQ(isProcessRunningWithPath(probe.path), probe.found) << stage << ": " << probe.path;
        }
        // Both processes are named, each once.
        std::vector<std::string> names;
        // Both children run the same program, so the same name is expected twice: the list goes by
        // process, and several mappings of one library in a process add no further entries.
        EXPECT_TRUE(isProcessRunningWithPath(upperCase(library), &names)) << stage;
        EXPECT_EQ(names, (std::vector<std::string>{hostName, hostName})) << stage;
    };
    check("loaded");

    // An installer replaces the library and the program while they run: the kernel shows the old
    // files as "<path> (deleted)", and they are still in use.
    replaceFile(VELK_PROBE_MODULE, library);
    replaceFile(VELK_MODULE_HOST, host);
    // Proves that the kernel really reports the old library as deleted. Without this, the second
    // check could pass without testing that state.
    ASSERT_NE(readFile("/proc/" + std::to_string(first.pid()) + "/maps").find(library + " (deleted)"),
              std::string::npos);
    check("replaced");
    EXPECT_TRUE(isProcessRunning(hostName));
}

TEST(ModuleTest, ProgramNamesLeaveAsValidUtf8) {
    TempEnvironment env;
    // The bytes FF and FE never occur in valid UTF-8, yet Linux allows them in file names.
    const std::string rawName = "velk-\xff\xfe-host";
    const std::string library = env.tmpDir() + "/libVelkProbe.so";
    const std::string host = env.tmpDir() + "/" + rawName;
    copyExecutable(VELK_PROBE_MODULE, library);
    copyExecutable(VELK_MODULE_HOST, host);
    ChildProcess child(host, {library});
    ASSERT_TRUE(child.waitForReady());

    EXPECT_TRUE(isProcessRunning(rawName));  // compared as bytes

    std::vector<std::string> names;
    ASSERT_TRUE(isProcessRunningWithPath(library, &names));
    ASSERT_EQ(names.size(), 1u);
    // A name that its own conversion leaves unchanged needs no more repair. The checks below make
    // sure that the readable parts on both sides of the bad bytes survive.
    EXPECT_EQ(names[0], toValidUtf8(names[0]));
    EXPECT_EQ(names[0].find('\xff'), std::string::npos);
    EXPECT_EQ(names[0].rfind("velk-", 0), 0u);
    EXPECT_TRUE(names[0].ends_with("-host"));
}

TEST(ProgramTest, MatchesTheWholeFileNameExactly) {
    TempEnvironment env;
    std::string name = uniqueName("velk-twenty-");
    // The prefix has 12 characters, so process id 4321 gives 16 and four x fill it up to 20. That
    // is longer than the 15 characters the kernel keeps in comm, so a lookup relying on comm alone
    // would fail here.
    name.resize(20, 'x');
    const std::string program = env.tmpDir() + "/" + name;
    copyExecutable(VELK_MODULE_HOST, program);
    ChildProcess child(program, {});
    ASSERT_TRUE(child.waitForReady());

    struct Probe {
        std::string name;
        bool found;
    };
    // Unlike the module lookup, this one respects letter case and takes a bare file name, so the
    // full program path finds nothing.
    const Probe probes[] = {
        {name, true},
        {name.substr(0, 15), false},  // what /proc/<pid>/comm holds
        {upperCase(name), false},
        {name + ".exe", false},
        {program, false},
        {"", false},
    };
    for (const auto& probe : probes) EXPECT_EQ(isProcessRunning(probe.name), probe.found) << probe.name;
}

TEST(ProgramLookup, FlagFileSwitchesToTheSecondMethod) {
    TempEnvironment env;
    const std::string programName = uniqueName("velk-lookup-");
    // The file name and the name in argv[0] differ, so the name that finds the child shows which
    // method was used: the first goes by the program file, the second by argv[0].
    const std::string startedAs = uniqueName("velk-started-as-");
    const std::string program = fs::canonical(env.tmpDir()).string() + "/" + programName;
    copyExecutable(VELK_MODULE_HOST, program);
    ChildProcess child(program, {}, "/some/folder/" + startedAs);
    ASSERT_TRUE(child.waitForReady());
    // The child inherits the test's user, so the warning about elevated privileges is expected
    // exactly when the test itself runs as root.
    const bool asRoot = ::geteuid() == 0;

    {
        LogCapture log;
        std::string path;
        ASSERT_TRUE(findProcessByImageName(programName, path));
        EXPECT_EQ(path, program);
        EXPECT_FALSE(log.contains(spdlog::level::warn, "Falling back to WMI to find process"));
        const auto entries = log.entries();
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const auto& l) {
            return l.first == spdlog::level::info && l.second.rfind("Num processes: ", 0) == 0;
        }));
        EXPECT_EQ(log.contains(spdlog::level::warn, "The process " + programName + " is running with elevated privileges!"),
                  asRoot);
    }

    const IPlatformSupport& platform = getPlatformSupport();
    // Written only now, so that the block above runs without the flag. The file is empty; its
    // presence is what counts.
    writeFile(platform.getFolder(SingleUser, "Qorvane") + "/fallbacktowmi", "");
    {
        LogCapture log;
        std::string path;
        ASSERT_TRUE(findProcessByImageName(startedAs, path));
        // The folder in argv[0] is made up, so the real program path can't have been taken from
        // there.
        EXPECT_EQ(path, program);
        const int simulated = log.indexOf(spdlog::level::info, "Simulating fallback to WMI to find process");
        const int fallback = log.indexOf(spdlog::level::warn, "Falling back to WMI to find process");
        const int found = log.indexOf(spdlog::level::info,
                                      "Process " + startedAs + " found with pid: " + std::to_string(child.pid()));
        // An index of at least 0 means the first message was logged. The two comparisons after it
        // then prove both that the others exist and that they came in this order.
        EXPECT_GE(simulated, 0);
        EXPECT_GT(fallback, simulated);
        EXPECT_GT(found, fallback);
    }
    {
        LogCapture log;
        // A failed lookup must leave the caller's string alone, which a preset value makes
        // visible.
        std::string path = "untouched";
        EXPECT_FALSE(findProcessByImageName(uniqueName("velk-nobody-"), path));
        EXPECT_EQ(path, "untouched");
        const auto entries = log.entries();
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const auto& l) {
            return l.first == spdlog::level::warn && l.second.rfind("Process " + uniqueName("velk-nobody-") + " not found: ", 0) == 0;
        }));
    }
}

namespace {

// A process of the user "nobody" started under a name of the test's choosing; killed on destruction.
class ForeignProcess {
public:
    ForeignProcess(const std::string& program, const std::string& argv0) {
        int toChild[2];
        // With close-on-exec the started program keeps only the copies made by dup2. If it also
        // held the write end of its own stdin pipe, it would never see the end of its input.
        if (::pipe2(toChild, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(toChild[0], 0);
            const int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(devNull, 1);
            // The group has to go first, because after giving up root the process may no longer
            // change it. _exit leaves without running the test program's exit handlers in the
            // forked copy.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
            char* const argv[] = {const_cast<char*>(argv0.c_str()), nullptr};
            ::execv(program.c_str(), argv);
            ::_exit(4);
        }
        ::close(toChild[0]);
        // Held open to keep the host running, as it stops when its stdin ends.
        stdin_ = toChild[1];
    }
    ~ForeignProcess() {
        if (stdin_ >= 0) ::close(stdin_);
        // The check matters: kill with -1 would signal every process the caller may signal.
        // waitpid then reaps the child so that no zombie stays behind.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ForeignProcess(const ForeignProcess&) = delete;
    ForeignProcess& operator=(const ForeignProcess&) = delete;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
};

}  // namespace

TEST(ProgramLookup, SecondMethodSkipsOtherUsersProcesses) {
    if (::geteuid() != 0) GTEST_SKIP() << "starting a process of another user needs root";
    TempEnvironment env;
    // A folder every user may run programs from.
    std::string folder = "/tmp/velk-foreign-XXXXXX";
    // mkdtemp replaces the X characters in place, so the string holds the real folder name
    // afterwards. The folder starts out private to its owner, hence the chmod.
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    ::chmod(folder.c_str(), 0755);
    const std::string programName = uniqueName("velk-foreign-");
    const std::string program = folder + "/" + programName;
    copyExecutable(VELK_MODULE_HOST, program);
    ::chmod(program.c_str(), 0755);

    // The cases differ in the user of the process. The first shows that the lookup by argv[0]
    // works in this setup, so the miss in the second comes from the user.
    const struct {
        const char* name;
        bool foreign;
        bool found;
    } cases[] = {{"own process", false, true}, {"another user's process", true, false}};
    for (const auto& c : cases) {
        const std::string startedAs = uniqueName(std::string("velk-as-") + (c.foreign ? "foreign-" : "own-"));
        // Declared outside the branches so that the process lives until the end of the round.
        std::unique_ptr<ForeignProcess> foreign;
        std::unique_ptr<ChildProcess> own;
        pid_t pid = -1;
        if (c.foreign) {
            foreign = std::make_unique<ForeignProcess>(program, "/x/" + startedAs);
            pid = foreign->pid();
        } else {
            own = std::make_unique<ChildProcess>(program, std::vector<std::string>{}, "/x/" + startedAs);
            ASSERT_TRUE(own->waitForReady());
            pid = own->pid();
        }
        // Wait until the process runs the program (not the test's own copy after fork).
        ASSERT_TRUE(waitUntil(
            [&] {
                std::string argument;
                return ProcFs::readFirstArgument(pid, argument) && argument == "/x/" + startedAs;
            },
            std::chrono::seconds(10)))
            << c.name;
        std::string path = "untouched";
        // Calls the second method directly, so no flag file is needed.
        EXPECT_EQ(findProcessByWmi(startedAs, path), c.found) << c.name;
        EXPECT_EQ(path, c.found ? program : "untouched") << c.name;
    }
    // This folder lies outside the temporary environment, so the test removes it itself.
    fs::remove_all(folder);
}
