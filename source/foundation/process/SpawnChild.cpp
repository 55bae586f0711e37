#include "foundation/process/SpawnChild.h"

#include "foundation/UniqueFd.h"
#include "foundation/process/DetachedStart.h"
#include "foundation/process/SpawnSetup.h"

#include <algorithm>
#include <cerrno>
#include <dlfcn.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace Brannor::Velk {

namespace {

void waitForExit(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// The background reaper must not run in code that a host unloads while it waits: keep the
// object file that holds this code loaded for the rest of the process.
void pinThisCode() {
    static std::once_flag once;
    std::call_once(once, [] {
        Dl_info info{};
        if (::dladdr(reinterpret_cast<void*>(&pinThisCode), &info) != 0 && info.dli_fname) {
            ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
    });
}

void reapInBackground(pid_t pid) {
    pinThisCode();
    try {
        std::thread([pid] { waitForExit(pid); }).detach();
    } catch (...) {
        // No thread: the child stays a zombie until this process ends.
    }
}

// The child's outcome once it has ended; nothing while it runs.
std::optional<WaitOutcome> collect(pid_t pid) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return outcomeOfStatus(status);
    // Someone else reaped it (a host that ignores SIGCHLD): its exit code is lost.
    if (r < 0 && errno != EINTR) return WaitOutcome{WaitOutcome::Unknown, 0};
    return std::nullopt;
}

}  // namespace

int exitStatusOf(int waitStatus) noexcept {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

int spawnDetached(const SpawnRequest& request) { return startDetached(request); }

int spawnAndWait(const SpawnRequest& request, std::chrono::milliseconds limit, WaitOutcome& outcome) {
    SpawnSetup setup;
    if (const int rc = setup.prepare(request)) return rc;
    pid_t pid = -1;
    if (const int rc = setup.spawn(pid)) return rc;

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    // A pidfd turns readable when the child ends: no SIGCHLD handler, no busy polling.
    const UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    for (;;) {
        if (std::optional<WaitOutcome> ended = collect(pid)) {
            outcome = *ended;
            return 0;
        }
        const auto now = Clock::now();
        if (now >= deadline) break;
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        if (pidfd.valid()) {
            pollfd p{pidfd.get(), POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::min<long long>(remaining.count(), 60'000)));
        } else {
            std::this_thread::sleep_for(std::min(remaining, std::chrono::milliseconds(10)));
        }
    }
    outcome = {WaitOutcome::TimedOut, 0};
    reapInBackground(pid);
    return 0;
}

}  // namespace Brannor::Velk
