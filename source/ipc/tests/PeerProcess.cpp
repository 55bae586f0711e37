/*
 * Starts a helper program as a child process and reads its standard output through a pipe.
 * readLine() and readAll() both get their bytes through fill(), which appends to buffered_, so
 * what one call leaves there is available to the next. wait() collects the exit code, and the
 * destructor kills and reaps a child that was not collected before.
 */
#include "PeerProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace Brannor::Velk::Testing {

PeerProcess::PeerProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir) {
    int fds[2];
    // Both pipe ends close by themselves when the child starts its program; the copy made on its
    // stdout does not carry the flag and stays open.
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    std::vector<std::string> argvStorage{program};
    argvStorage.insert(argvStorage.end(), args.begin(), args.end());
    // Holds pointers into argvStorage, so it is filled only once that vector has its final size;
    // the list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : argvStorage) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The parent's write end is closed by now; while it was open, reading would not reach end of
    // file after the child exits.
    out_ = fds[0];
}

PeerProcess::~PeerProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
}

bool PeerProcess::fill(std::chrono::steady_clock::time_point deadline) {
    if (eof_ || out_ < 0) return false;
    // The deadline is a fixed point in time, so repeated calls share one limit instead of each
    // getting a new one.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[4096];
    const ssize_t n = ::read(out_, chunk, sizeof chunk);
    if (n <= 0) {
        eof_ = true;
        return false;
    }
    buffered_.append(chunk, static_cast<std::size_t>(n));
    return true;
}

std::optional<std::string> PeerProcess::readLine(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // A line already buffered is returned even when the time is up or the output has ended. An
        // unfinished last line stays in the buffer for readAll().
        if (const auto end = buffered_.find('\n'); end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return line;
        }
        if (!fill(deadline)) return std::nullopt;
    }
}

std::string PeerProcess::readAll(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Ends at end of output or at the deadline, so the text may be partial while the child is
    // still running.
    while (fill(deadline)) {
    }
    return std::exchange(buffered_, {});
}

std::optional<int> PeerProcess::wait(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // Once reaped, the process ID may belong to another process; -1 keeps the destructor
            // from killing it and makes a later wait() return nothing.
            pid_ = -1;
            // A child ended by a signal reports 128 plus its number, so SIGKILL, 9, gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string peerProgramPath() {
    return IPC_TEST_PEER_PATH;
}

}  // namespace Brannor::Velk::Testing
