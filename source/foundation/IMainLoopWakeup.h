#pragma once

namespace Brannor::Velk {

// Ends the main loop's wait early. Whoever leaves a result or a flag for the loop raises it once
// that result or flag is in place, so that the pass it causes finds it.
class IMainLoopWakeup {
public:
    virtual ~IMainLoopWakeup() = default;
    // From any thread; never blocks and never fails.
    virtual void wake() noexcept = 0;
};

}  // namespace Brannor::Velk
