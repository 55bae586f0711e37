#include "foundation/process/DetachedStart.h"

#include "foundation/LinuxSingleInstanceLocker.h"
#include "foundation/UniqueFd.h"
#include "foundation/process/SpawnSetup.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Brannor::Velk {

namespace {

// One record from the intermediate over the pipe, written with one write (below PIPE_BUF, so never
// torn).
struct Report {
    std::int32_t kind = 0;
    std::int32_t value = 0;
};
enum ReportKind : std::int32_t { StartFailed = 1, Locked, Ended, NoLock };

// How long the caller waits beyond the limit for an intermediate that has stopped reporting.
constexpr std::chrono::milliseconds kReportMargin{5000};

// Everything the intermediate uses, built before the fork: after it, it makes only
// async-signal-safe calls (no allocation, no lock, no log) and posix_spawn.
struct ChildPlan {
    const SpawnSetup* setup = nullptr;
    const char* lockPath = nullptr;  // null: not watched
    long long limitMs = 0;
    int pollMs = 0;
    int reportFd = -1;
    long maxFd = 1024;  // for a kernel without close_range
};

// Plain system calls (the C library's declarations of these lack C linkage in this release).
int openPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

void sendReport(int fd, ReportKind kind, int value) {
    const Report report{kind, value};
    (void)!::write(fd, &report, sizeof report);
}

void resetSignalHandling() {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    // The host's handlers and ignored signals are not ours (an ignored SIGCHLD would reap the
    // program before its end is read). Those that cannot be changed fail harmlessly.
    for (int signal = 1; signal < NSIG; ++signal) (void)::sigaction(signal, &byDefault, nullptr);
}

void closeRange(unsigned first, unsigned last, long maxFd) {
    if (first > last) return;
    if (::close_range(first, last, 0) == 0) return;
    for (long fd = first; fd <= std::min<long>(last, maxFd); ++fd) (void)::close(static_cast<int>(fd));
}

// Descriptors beyond 0-2 (a lock, a socket of the host) would stay alive as long as the program runs.
void closeDescriptorsBut(int keep, long maxFd) {
    closeRange(3, static_cast<unsigned>(keep) - 1, maxFd);
    closeRange(static_cast<unsigned>(keep) + 1, ~0U, maxFd);
}

long long monotonicMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// The intermediate: until the lock is held, the program has ended or the limit has passed.
void watchProgram(const ChildPlan& plan, pid_t program) {
    // Readable once the program has ended, so an end is seen at once; without one, plain pauses.
    const int ended = openPidfd(program);
    const long long deadline = monotonicMs() + plan.limitMs;
    for (;;) {
        int status = 0;
        const pid_t reaped = ::waitpid(program, &status, WNOHANG);
        if (reaped == program || (reaped < 0 && errno != EINTR)) {
            // A second instance that lost the race for the lock ends too: the lock counts.
            if (isLockFileHeld(plan.lockPath))
                sendReport(plan.reportFd, Locked, 0);
            else
                sendReport(plan.reportFd, Ended, reaped == program ? exitStatusOf(status) : -1);
            return;
        }
        if (isLockFileHeld(plan.lockPath)) {
            sendReport(plan.reportFd, Locked, 0);
            return;
        }
        const long long left = deadline - monotonicMs();
        if (left <= 0) {
            sendReport(plan.reportFd, NoLock, 0);
            return;
        }
        pollfd endedFd{ended, POLLIN, 0};
        (void)::poll(&endedFd, ended >= 0 ? 1 : 0, static_cast<int>(std::min<long long>(left, plan.pollMs)));
    }
}

[[noreturn]] void runIntermediate(const ChildPlan& plan) {
    resetSignalHandling();
    // A report that nobody reads any more gives EPIPE, not the end of the watch.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    (void)::sigaction(SIGPIPE, &ignore, nullptr);
    closeDescriptorsBut(plan.reportFd, plan.maxFd);

    // The program gets default signal handling and none of the report descriptor (close-on-exec).
    pid_t program = -1;
    if (const int rc = plan.setup->spawn(program)) {
        sendReport(plan.reportFd, StartFailed, rc);
    } else if (plan.lockPath) {
        watchProgram(plan, program);
    }
    ::_exit(0);
}

// A pipe end at 3 or above: the program's 0-2 are replaced and must never be it.
UniqueFd aboveStandardDescriptors(UniqueFd fd) {
    if (fd.get() > 2) return fd;
    return UniqueFd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3));
}

enum class ReadResult { Report, EndOfFile, TimedOut };

// The first report, or the end of the pipe once every writer has gone.
ReadResult readReport(int fd, std::chrono::milliseconds limit, bool bounded, Report& report) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto* bytes = reinterpret_cast<char*>(&report);
    std::size_t done = 0;
    for (;;) {
        int timeout = -1;
        if (bounded) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return ReadResult::TimedOut;
            timeout = static_cast<int>(std::min<long long>(left.count(), 60'000));
        }
        pollfd readable{fd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, timeout);
        if (ready < 0 && errno != EINTR) return ReadResult::EndOfFile;
        if (ready <= 0) continue;
        const ssize_t n = ::read(fd, bytes + done, sizeof report - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            if (done == sizeof report) return ReadResult::Report;
        } else if (n == 0 || errno != EINTR) {
            return ReadResult::EndOfFile;
        }
    }
}

// The intermediate, held by a pidfd taken right after the fork, so that waiting for it or
// killing it never reaches a process that got its pid after the host had reaped it.
class Intermediate {
public:
    explicit Intermediate(pid_t pid) : pid_(pid), handle_(openPidfd(pid)) {
        // No pidfd on this kernel: the pid alone. Gone already (reaped by the host): nothing to do.
        byPid_ = !handle_.valid() && errno == ENOSYS;
    }
    void kill() {
        if (handle_.valid()) (void)::syscall(SYS_pidfd_send_signal, handle_.get(), SIGKILL, nullptr, 0);
        else if (byPid_) (void)::kill(pid_, SIGKILL);
    }
    // Nothing to do when the host reaped it already, or ignores SIGCHLD (the wait then ends with
    // ECHILD once it has gone): the pipe said how the start went.
    void reap() {
        for (;;) {
            siginfo_t info{};
            int result = 0;
            if (handle_.valid()) result = ::waitid(P_PIDFD, static_cast<id_t>(handle_.get()), &info, WEXITED);
            else if (byPid_) result = ::waitpid(pid_, nullptr, 0) < 0 ? -1 : 0;
            if (result == 0 || errno != EINTR) return;
        }
    }

private:
    pid_t pid_;
    UniqueFd handle_;
    bool byPid_ = false;
};

}  // namespace

int startDetached(const SpawnRequest& request, const LockWait* lockWait, LockWaitOutcome* outcome) {
    SpawnSetup setup;
    if (const int rc = setup.prepare(request)) return rc;
    ChildPlan plan;
    plan.setup = &setup;
    if (lockWait) {
        plan.lockPath = lockWait->lockPath.c_str();
        plan.limitMs = std::max<long long>(0, lockWait->limit.count());
        plan.pollMs = static_cast<int>(std::clamp<long long>(lockWait->poll.count(), 1, 1000));
    }
    if (const long open = ::sysconf(_SC_OPEN_MAX); open > 0) plan.maxFd = open;

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    UniqueFd readEnd = aboveStandardDescriptors(UniqueFd(fds[0]));
    UniqueFd writeEnd = aboveStandardDescriptors(UniqueFd(fds[1]));
    if (!readEnd.valid() || !writeEnd.valid()) return EMFILE;
    plan.reportFd = writeEnd.get();

    // No handler of the host may run in the intermediate before it has reset them.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::fork();
    if (pid == 0) runIntermediate(plan);
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) return forkError;
    Intermediate intermediate(pid);
    writeEnd.reset();

    Report report;
    const std::chrono::milliseconds limit = lockWait ? lockWait->limit + kReportMargin : std::chrono::milliseconds(0);
    const ReadResult read = readReport(readEnd.get(), limit, lockWait != nullptr, report);
    if (read == ReadResult::TimedOut) intermediate.kill();  // stopped or stuck: not to be waited for
    intermediate.reap();

    if (outcome) *outcome = LockWaitOutcome{};
    if (read != ReadResult::Report) return 0;
    switch (report.kind) {
    case StartFailed:
        return report.value != 0 ? report.value : ECHILD;
    case Locked:
        if (outcome) outcome->kind = LockWaitOutcome::Locked;
        return 0;
    case Ended:
        if (outcome) *outcome = LockWaitOutcome{LockWaitOutcome::Ended, report.value};
        return 0;
    case NoLock:
        if (outcome) outcome->kind = LockWaitOutcome::NoLock;
        return 0;
    default:
        return 0;
    }
}

}  // namespace Brannor::Velk
