#pragma once

#include <cstdint>

namespace Brannor::Velk {

// The clock of liveness times: nanoseconds that only grow. It keeps counting while the machine
// sleeps, so a suspend shows up as a gap between two responsiveness tests.
class IMonotonicClock {
public:
    virtual ~IMonotonicClock() = default;
    virtual std::int64_t nowNanoseconds() const = 0;
};

// CLOCK_BOOTTIME: monotonic and counting through suspend.
class BootTimeClock final : public IMonotonicClock {
public:
    std::int64_t nowNanoseconds() const override;
};

// The process's one clock of this kind.
IMonotonicClock& bootTimeClock();

}  // namespace Brannor::Velk
