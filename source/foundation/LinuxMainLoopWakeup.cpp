#include "foundation/MainLoopWakeup.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Brannor::Velk {
namespace {

// Lives until the process ends and is never closed: detached workers and signal handlers may
// still raise it while the process exits, and a closed number could by then name another file.
std::atomic<int> wakeupFd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "raised from signal handlers");

}  // namespace

int mainLoopWakeupDescriptor() {
    static std::once_flag created;
    std::call_once(created, [] { wakeupFd.store(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)); });
    return wakeupFd.load();
}

void wakeMainLoop() noexcept {
    const int fd = wakeupFd.load();
    if (fd < 0) return;
    const std::uint64_t one = 1;
    // A full counter still reads as raised; nothing else can fail here.
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

void clearMainLoopWakeups() noexcept {
    const int fd = wakeupFd.load();
    if (fd < 0) return;
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(fd, &count, sizeof count);
}

}  // namespace Brannor::Velk
