#pragma once

#include "foundation/UniqueFd.h"

namespace Brannor::Velk {

// Ends another thread's poll early: its descriptor polls readable from raise until clear.
class WakeupSignal {
public:
    // The descriptor is -1 when none could be made; the waiting thread then has to poll.
    WakeupSignal();
    int descriptor() const { return fd_.get(); }
    // From any thread.
    void raise() noexcept;
    // Takes back every raise, so that the next wait blocks again.
    void clear() noexcept;

private:
    UniqueFd fd_;
};

}  // namespace Brannor::Velk
