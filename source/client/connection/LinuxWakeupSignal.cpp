#include "client/connection/WakeupSignal.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Brannor::Velk {

WakeupSignal::WakeupSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void WakeupSignal::raise() noexcept {
    if (!fd_.valid()) return;
    const std::uint64_t one = 1;
    // A full counter still reads as raised; nothing else can fail here.
    [[maybe_unused]] const ssize_t written = ::write(fd_.get(), &one, sizeof one);
}

void WakeupSignal::clear() noexcept {
    if (!fd_.valid()) return;
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(fd_.get(), &count, sizeof count);
}

}  // namespace Brannor::Velk
