#include "foundation/MainLoopWakeup.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Brannor::Velk {

MainLoopWakeup::MainLoopWakeup() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void MainLoopWakeup::wake() noexcept { raise(fd_.get()); }

void MainLoopWakeup::raise(int descriptor) noexcept {
    if (descriptor < 0) return;
    const std::uint64_t one = 1;
    // A full counter still reads as raised; nothing else can fail here.
    [[maybe_unused]] const ssize_t written = ::write(descriptor, &one, sizeof one);
}

void MainLoopWakeup::clear() noexcept {
    if (!fd_.valid()) return;
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(fd_.get(), &count, sizeof count);
}

}  // namespace Brannor::Velk
