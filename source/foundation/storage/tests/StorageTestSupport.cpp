/*
 * Starts programs for the storage tests and inspects what they leave on disk. Both ways of
 * starting one build the child's environment and argument arrays with the same two local helpers,
 * then call posix_spawn with a full path, as PATH is not searched. One waits for the program and
 * collects its output through a pipe; the other ties the process's life to an object. The
 * remaining helpers look at files, the session bus variable and names.
 */
#include "StorageTestSupport.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Brannor::Velk::Testing {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> environmentWith(const std::map<std::string, std::optional<std::string>>& overrides) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string item = *entry;
        const std::string name = item.substr(0, item.find('='));
        // Overridden names are left out here and added below only when they have a value, so a
        // variable is replaced without a duplicate and nullopt removes it.
        if (!overrides.count(name)) result.push_back(item);
    }
    for (const auto& [name, value] : overrides) {
        if (value) result.push_back(name + "=" + *value);
    }
    return result;
}

// The pointers borrow the strings' buffers, so texts must outlive them and stay unchanged until
// the spawn. The closing null ends the array, as posix_spawn requires.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ProgramResult runProgram(const std::vector<std::string>& argv,
                         const std::map<std::string, std::optional<std::string>>& overrides,
                         std::chrono::milliseconds limit) {
    ProgramResult result;
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the child except the copy made on its standard
    // output. A stray write end would hold back the end of file that stops the read loop.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    std::vector<std::string> args = argv;
    std::vector<std::string> env = environmentWith(overrides);
    auto argPointers = pointersTo(args);
    auto envPointers = pointersTo(env);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argPointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd pfd{pipeFds[0], POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check, which alone decides
        // when to kill.
        if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program killed by a signal, including by the time limit, gives -1; output read until then
    // is kept.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv) {
    std::vector<std::string> args = argv;
    std::vector<std::string> env = environmentWith({});
    auto argPointers = pointersTo(args);
    auto envPointers = pointersTo(env);
    if (::posix_spawn(&pid_, args[0].c_str(), nullptr, nullptr, argPointers.data(), envPointers.data()) != 0) pid_ = -1;
}

BackgroundProcess::~BackgroundProcess() {
    // After a failed spawn pid_ is -1, and kill with -1 would signal every process the user may
    // signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

std::vector<std::string> filesContaining(const std::string& root, const std::string& needle) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // is_regular_file follows links, so links are skipped separately.
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (content.find(needle) != std::string::npos) found.push_back(it->path().string());
    }
    return found;
}

int modeOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return -1;
    return static_cast<int>(st.st_mode & 07777);
}

bool sessionBusAvailable() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address && *address;
}

std::string uniqueName(const std::string& prefix) {
    // The process id separates concurrent test programs, the counter separates calls within one,
    // and the clock covers a process id used again.
    static std::atomic<int> counter{0};
    return prefix + " " + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

}  // namespace Brannor::Velk::Testing
