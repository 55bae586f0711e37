#include "foundation/process/SpawnCapture.h"

#include "foundation/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace Brannor::Velk {

namespace {

// posix_spawn's file actions and attributes, released on every way out.
struct SpawnParts {
    SpawnParts() {
        ready = posix_spawn_file_actions_init(&actions) == 0;
        if (ready && posix_spawnattr_init(&attributes) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            ready = false;
        }
    }
    ~SpawnParts() {
        if (!ready) return;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnParts(const SpawnParts&) = delete;
    SpawnParts& operator=(const SpawnParts&) = delete;

    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    bool ready = false;
};

// The child's side: input from /dev/null, output and errors into the pipe, nothing else inherited,
// its own session and the default signal state.
int prepare(SpawnParts& parts, int outputFd) {
    if (!parts.ready) return ENOMEM;
    posix_spawn_file_actions_t* actions = &parts.actions;
    int rc = posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
    for (const int target : {1, 2}) {
        if (rc == 0) rc = posix_spawn_file_actions_adddup2(actions, outputFd, target);
    }
    if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(actions, 3);
    if (rc != 0) return rc;

    sigset_t empty;
    sigset_t every;
    sigemptyset(&empty);
    sigfillset(&every);
    posix_spawnattr_t* attributes = &parts.attributes;
    rc = posix_spawnattr_setsigmask(attributes, &empty);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(attributes, &every);
    const short flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    return rc == 0 ? posix_spawnattr_setflags(attributes, flags) : rc;
}

// Keeps the end of the output within the bound.
void append(std::string& output, const char* data, std::size_t size) {
    output.append(data, size);
    if (output.size() > kMaxCapturedOutput) output.erase(0, output.size() - kMaxCapturedOutput);
}

// Whatever can be read now; false at the end of the output.
bool readAvailable(int fd, std::string& output) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            append(output, buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return false;
        } else {
            return errno == EINTR || errno == EAGAIN;
        }
    }
}

WaitOutcome outcomeOf(int status) {
    if (WIFEXITED(status)) return {WaitOutcome::Exited, WEXITSTATUS(status)};
    if (WIFSIGNALED(status)) return {WaitOutcome::Exited, 128 + WTERMSIG(status)};
    return {};
}

}  // namespace

int spawnAndCapture(const SpawnRequest& request, std::chrono::milliseconds limit, CapturedRun& run) {
    run = {};
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return errno;
    UniqueFd readEnd(fds[0]);
    UniqueFd writeEnd(fds[1]);
    // The child's end blocks as an ordinary output would.
    ::fcntl(writeEnd.get(), F_SETFL, 0);

    SpawnParts parts;
    if (const int rc = prepare(parts, writeEnd.get())) return rc;
    std::vector<std::string> strings{request.program};
    strings.insert(strings.end(), request.arguments.begin(), request.arguments.end());
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (const int rc = posix_spawn(&pid, argv[0], &parts.actions, &parts.attributes, argv.data(), environ)) return rc;
    writeEnd.reset();

    // The pipe tells of output and of its end; the pidfd of the child's end, should a process the
    // child started keep the pipe open.
    const UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    bool outputOpen = true;
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR)) {
            if (outputOpen) readAvailable(readEnd.get(), run.output);
            run.outcome = ended == pid ? outcomeOf(status) : WaitOutcome{};
            return 0;
        }
        const auto now = Clock::now();
        if (now >= deadline) break;
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        pollfd watched[2] = {{outputOpen ? readEnd.get() : -1, POLLIN, 0}, {pidfd.get(), POLLIN, 0}};
        // Without a pidfd the child's end is looked for every 10 ms.
        const int timeout = pidfd.valid() ? static_cast<int>(std::min<long long>(remaining, 60'000)) : 10;
        if (::poll(watched, 2, std::min(timeout, static_cast<int>(remaining))) > 0 && outputOpen &&
            (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            outputOpen = readAvailable(readEnd.get(), run.output);
        }
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    readAvailable(readEnd.get(), run.output);
    run.outcome = {WaitOutcome::TimedOut, 0};
    return 0;
}

}  // namespace Brannor::Velk
