#include "foundation/process/SpawnChild.h"

#include "foundation/UniqueFd.h"
#include "foundation/process/DetachedStart.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace Brannor::Velk {

namespace {

// Everything posix_spawn needs, built before any fork so the intermediate only calls posix_spawn.
class SpawnSetup {
public:
    SpawnSetup() {
        actionsReady_ = posix_spawn_file_actions_init(&actions_) == 0;
        attributesReady_ = posix_spawnattr_init(&attributes_) == 0;
    }
    ~SpawnSetup() {
        if (actionsReady_) posix_spawn_file_actions_destroy(&actions_);
        if (attributesReady_) posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    int prepare(const SpawnRequest& request) {
        if (!actionsReady_ || !attributesReady_) return ENOMEM;
        strings_.push_back(request.program);
        strings_.insert(strings_.end(), request.arguments.begin(), request.arguments.end());
        for (auto& s : strings_) argv_.push_back(s.data());
        argv_.push_back(nullptr);

        if (request.hidden) {
            if (int rc = posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0)) return rc;
            if (int rc = posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0)) return rc;
            if (int rc = posix_spawn_file_actions_adddup2(&actions_, 1, 2)) return rc;
        }
        // An inherited descriptor (a lock, a socket) would stay alive as long as the program runs.
        if (int rc = posix_spawn_file_actions_addclosefrom_np(&actions_, 3)) return rc;

        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        if (int rc = posix_spawnattr_setsigmask(&attributes_, &none)) return rc;
        if (int rc = posix_spawnattr_setsigdefault(&attributes_, &all)) return rc;
        return posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                          POSIX_SPAWN_SETSIGDEF);
    }

    int spawn(pid_t& pid) const { return posix_spawn(&pid, argv_[0], &actions_, &attributes_, argv_.data(), environ); }

private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
    bool actionsReady_ = false;
    bool attributesReady_ = false;
    std::vector<std::string> strings_;
    std::vector<char*> argv_;
};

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
    if (r == pid) {
        const int code = exitStatusOf(status);
        return code < 0 ? WaitOutcome{WaitOutcome::Unknown, 0} : WaitOutcome{WaitOutcome::Exited, code};
    }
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
