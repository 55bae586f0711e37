/*
 * Sleeps towards a fixed deadline, so a wake that comes early just sleeps again for the rest.
 */
#include "ipc/SleepForMilliseconds.h"

#include <chrono>
#include <thread>

namespace Brannor::Velk {

void sleepForMilliseconds(int ms) {
    if (ms <= 0) return;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    const auto wait = std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(ms));
    // Comparing with the room left before max() avoids the overflow that now + wait could cause.
    const Clock::time_point deadline =
        (Clock::time_point::max() - now < wait) ? Clock::time_point::max() : now + wait;
    while (Clock::now() < deadline) std::this_thread::sleep_until(deadline);
}

}  // namespace Brannor::Velk
