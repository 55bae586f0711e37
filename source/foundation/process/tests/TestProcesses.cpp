/*
 * Starts real programs for the tests and reads back what they write. The constructor wires two
 * pipes to the child's stdin and stdout, waitForReady watches the output, and the destructor ends
 * the child. The free functions prepare program files and parse recorded output.
 */
#include "TestProcesses.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace Brannor::Velk::Testing {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           std::string argv0) {
    int in[2];
    int out[2];
    // Close-on-exec keeps these descriptors out of the started program, so closing the test's
    // write end really ends its stdin. The copies made by dup2 stay open.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> strings{argv0.empty() ? program : argv0};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers refer into strings, which must not grow from here on.
    for (auto& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdinFd_ = in[1];
    stdoutFd_ = out[0];
    if (rc != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + program);
    }
}

ChildProcess::~ChildProcess() {
    if (stdinFd_ >= 0) ::close(stdinFd_);
    if (stdoutFd_ >= 0) ::close(stdoutFd_);
    // Guards against kill with -1, which would reach every process the caller may signal.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool ChildProcess::waitForReady(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Collects all output, since one read may deliver only part of "ready\n".
    std::string seen;
    while (seen.find("ready\n") == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{stdoutFd_, POLLIN, 0};
        // On a timeout or an interrupting signal the loop recomputes the time left and decides
        // there.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[256];
        const ssize_t n = ::read(stdoutFd_, buffer, sizeof buffer);
        // End of output means the child can't become ready any more, for example after a failed
        // dlopen.
        if (n <= 0) return false;
        seen.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

std::map<std::string, std::vector<std::string>> parseRecord(const std::string& text) {
    std::map<std::string, std::vector<std::string>> record;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const auto eq = line.find('=');
        // Splits at the first equals sign, so "a=1", "a=2=3" and "b" give a the values "1" and
        // "2=3"; the line without a sign is dropped.
        if (eq != std::string::npos) record[line.substr(0, eq)].push_back(line.substr(eq + 1));
        start = end + 1;
    }
    return record;
}

void copyExecutable(const std::string& from, const std::string& to) {
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(to).parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

}  // namespace Brannor::Velk::Testing
