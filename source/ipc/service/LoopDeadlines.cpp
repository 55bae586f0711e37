/*
 * Reduces the times noted before a wait to the shortest one. passIn, heldUntil and exitIn turn
 * their own kind of time into a wait and end in passWithin, which alone writes wait_. As wait_
 * only shrinks from kLongestPassWait, the order of the notes does not matter.
 */
#include "ipc/service/LoopDeadlines.h"

#include <algorithm>

namespace Brannor::Velk {
namespace {

constexpr std::int64_t kNanosecondsPerMillisecond = 1'000'000;
constexpr std::int64_t kMillisecondsPerSecond = 1'000;
// How long after the system clock's second the provider's second has surely changed too.
constexpr std::chrono::milliseconds kExitDueMargin{20};

class SystemWallClock final : public IWallClock {
public:
    std::int64_t nowNanoseconds() const override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace

IWallClock& systemWallClock() {
    static SystemWallClock clock;
    return clock;
}

LoopDeadlines::LoopDeadlines(const IWallClock& wallClock) : wallClock_(wallClock) {}

void LoopDeadlines::passIn(std::int64_t nanoseconds) {
    // Clamped before the rounding, so the addition cannot overflow: 1,500,000 ns gives 2 ms, an
    // overdue -5 ns gives 0.
    const std::int64_t left = std::clamp<std::int64_t>(nanoseconds, 0, kLongestPassWait.count() * kNanosecondsPerMillisecond);
    passWithin(std::chrono::milliseconds((left + kNanosecondsPerMillisecond - 1) / kNanosecondsPerMillisecond));
}

void LoopDeadlines::passWithin(std::chrono::milliseconds wait) {
    wait_ = std::clamp(wait, std::chrono::milliseconds(0), wait_);
}

void LoopDeadlines::heldUntil(std::optional<std::chrono::steady_clock::time_point> expiry) {
    if (!expiry) return;
    passIn(std::chrono::duration_cast<std::chrono::nanoseconds>(*expiry - std::chrono::steady_clock::now()).count() +
           kNanosecondsPerMillisecond);
}

void LoopDeadlines::exitIn(std::int64_t secondsLeft) {
    if (secondsLeft <= 0) return;
    // 31 s: even 999 ms into a second, 31,000 - 999 + 20 = 30,021 ms exceeds kLongestPassWait, so
    // the cap prevents overflow without shortening the wait.
    const std::int64_t longest = kLongestPassWait.count() / kMillisecondsPerSecond + 1;
    const std::int64_t nanoseconds = wallClock_.nowNanoseconds();
    std::int64_t intoSecond = (nanoseconds / kNanosecondsPerMillisecond) % kMillisecondsPerSecond;
    // The remainder is negative before 1970: -300 becomes 700.
    if (intoSecond < 0) intoSecond += kMillisecondsPerSecond;
    // Two seconds left at 700 ms into a second: 2,000 - 700 + 20 = 1,320 ms.
    passWithin(std::chrono::seconds(std::min(secondsLeft, longest)) - std::chrono::milliseconds(intoSecond) +
               kExitDueMargin);
}

}  // namespace Brannor::Velk
