#include "ipc/service/MonotonicClock.h"

#include <time.h>

namespace Brannor::Velk {

std::int64_t BootTimeClock::nowNanoseconds() const {
    timespec ts{};
    // CLOCK_BOOTTIME cannot fail for a valid timespec; a zero reading would only make peers look old.
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) return 0;
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

IMonotonicClock& bootTimeClock() {
    static BootTimeClock clock;
    return clock;
}

}  // namespace Brannor::Velk
