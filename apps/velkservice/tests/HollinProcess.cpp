/*
 * Spawns the service program as a child process and follows it through its pid, its exit code and
 * the files it writes. The constructor redirects the child's three standard streams and keeps the
 * pid. waitForExit() is where the child is reaped and its exit code cached; running() is a
 * zero-length wait, and kill9(), terminate() and the destructor ask running() before they signal.
 * The free functions read the service's log file and search it.
 */
#include "HollinProcess.h"

#include "TempEnvironment.h"
#include "foundation/Logging.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace Brannor::Velk::Testing {

std::string hollinProgram() { return buildPath("programs/Brannor/Qorvane/Hollin"); }

HollinProcess::HollinProcess(const std::vector<std::string>& arguments, const std::string& stderrFile)
    : stderrFile_(stderrFile) {
    const std::string program = hollinProgram();
    // These pointers borrow from program and arguments, so both must outlive the posix_spawn call.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Standard output gets its own file beside that of standard error: ".../stderr1" gives
    // ".../stderr1.out".
    const std::string outFile = stderrFile + ".out";
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // A failed spawn leaves pid_ at -1, which makes started() false and turns the waits and
    // signals into no-ops.
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
}

HollinProcess::~HollinProcess() {
    if (running()) kill9();
}

std::optional<int> HollinProcess::waitForExit(std::chrono::milliseconds limit) {
    // A reaped child cannot be waited for again, so later calls answer from the cached code.
    if (exitCode_ || pid_ <= 0) return exitCode_;
    const auto end = std::chrono::steady_clock::now() + limit;
    // The body runs before the time is checked, so a limit of 0 still polls once; running()
    // depends on that.
    do {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return exitCode_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
}

bool HollinProcess::running() { return pid_ > 0 && !waitForExit(std::chrono::milliseconds(0)); }

void HollinProcess::kill9() {
    if (!running()) return;
    ::kill(pid_, SIGKILL);
    // Reaps the killed child, so that no zombie stays behind and its exit code becomes -1.
    waitForExit(std::chrono::seconds(30));
}

void HollinProcess::terminate() {
    if (running()) ::kill(pid_, SIGTERM);
}

std::string HollinProcess::standardError() const { return readFile(stderrFile_); }

std::string hollinLogFile() { return getLogFolder() + "/Hollin.txt"; }
std::string readHollinLog() { return readFile(hollinLogFile()); }
bool logHas(const std::string& text) { return readHollinLog().find(text) != std::string::npos; }

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // Moving on by one character counts overlapping hits: "aa" occurs twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace Brannor::Velk::Testing
