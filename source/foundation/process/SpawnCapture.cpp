#include "foundation/process/SpawnCapture.h"

#include "foundation/UniqueFd.h"
#include "foundation/process/SpawnSetup.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Brannor::Velk {

namespace {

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

}  // namespace

int spawnAndCapture(const SpawnRequest& request, std::chrono::milliseconds limit, CapturedRun& run) {
    run = {};
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return errno;
    UniqueFd readEnd(fds[0]);
    UniqueFd writeEnd(fds[1]);
    // The child's end blocks as an ordinary output would.
    ::fcntl(writeEnd.get(), F_SETFL, 0);

    SpawnSetup setup;
    if (const int rc = setup.prepare(request, writeEnd.get())) return rc;
    pid_t pid = -1;
    if (const int rc = setup.spawn(pid)) return rc;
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
            run.outcome = ended == pid ? outcomeOfStatus(status) : WaitOutcome{};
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
