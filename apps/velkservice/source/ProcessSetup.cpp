#include "ProcessSetup.h"

#include "foundation/MainLoopWakeup.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace Brannor::Velk {
namespace {

std::atomic<bool> stopRequested{false};
// A duplicate of the loop's wake-up, never closed: a handler may still raise it while the process
// ends, and a closed number could by then name another file.
std::atomic<int> stopWakeupFd{-1};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "used by a signal handler");

// The loop may be waiting for a long time: the wake-up ends its wait, after the flag is set.
extern "C" void onStopSignal(int) {
    const int savedErrno = errno;
    stopRequested.store(true);
    MainLoopWakeup::raise(stopWakeupFd.load());
    errno = savedErrno;
}

}  // namespace

void detachFromTerminal() {
    std::signal(SIGPIPE, SIG_IGN);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) return;
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    if (null > 2) ::close(null);
}

void installStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void routeStopSignalsTo(int wakeupDescriptor) {
    if (wakeupDescriptor < 0) return;
    const int current = stopWakeupFd.load();
    if (current >= 0) {
        // In place: a handler running now raises the old wake-up or the new one, never a stranger.
        ::dup3(wakeupDescriptor, current, O_CLOEXEC);
        return;
    }
    stopWakeupFd.store(::fcntl(wakeupDescriptor, F_DUPFD_CLOEXEC, 0));
}

bool isStopRequested() { return stopRequested.load(); }

}  // namespace Brannor::Velk
