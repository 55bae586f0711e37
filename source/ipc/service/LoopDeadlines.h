#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace Brannor::Velk {

// The longest wait while background work runs that may end without waking the loop.
inline constexpr std::chrono::milliseconds kBusyPassWait{100};
// The longest wait of all. Far below the shortest responsiveness time-out, whose test takes a gap
// of that length between two passes for a suspended machine.
inline constexpr std::chrono::milliseconds kLongestPassWait{30'000};

// The system clock, which the timestamp provider's whole seconds follow.
class IWallClock {
public:
    virtual ~IWallClock() = default;
    // Nanoseconds since 1970-01-01 UTC.
    virtual std::int64_t nowNanoseconds() const = 0;
};

IWallClock& systemWallClock();

// When the main loop's next pass has work that no message brings. The IPC host and the shell note
// their times before each wait; the loop waits until the earliest, at most kLongestPassWait.
class LoopDeadlines {
public:
    explicit LoopDeadlines(const IWallClock& wallClock = systemWallClock());

    // A pass is due in this many nanoseconds; none left: at once. Rounded up to whole
    // milliseconds, so that the pass never comes before its time.
    void passIn(std::int64_t nanoseconds);
    // A pass is due within this time at the latest.
    void passWithin(std::chrono::milliseconds wait);
    // Held messages pass their age bound at expiry (none: nothing held). A flush finds them past
    // it only once the age is over, not at it: the pass comes a millisecond later.
    void heldUntil(std::optional<std::chrono::steady_clock::time_point> expiry);
    // The idle exit falls due when the timestamp provider's second has moved on secondsLeft times.
    // The wait ends just after the system clock's second changes, as the provider's second may
    // change a little later. None left: nothing ahead (the exit then waits for the loop's other
    // conditions).
    void exitIn(std::int64_t secondsLeft);

    std::chrono::milliseconds wait() const { return wait_; }

private:
    const IWallClock& wallClock_;
    std::chrono::milliseconds wait_ = kLongestPassWait;
};

}  // namespace Brannor::Velk
