#pragma once

#include "foundation/IMainLoopWakeup.h"
#include "foundation/UniqueFd.h"

namespace Brannor::Velk {

// The service's wake-up: a descriptor that the loop polls beside its sockets and clears before
// each pass. Its owner keeps it until every thread that may raise it has ended.
class MainLoopWakeup final : public IMainLoopWakeup {
public:
    MainLoopWakeup();
    MainLoopWakeup(const MainLoopWakeup&) = delete;
    MainLoopWakeup& operator=(const MainLoopWakeup&) = delete;

    // -1 when it could not be created: the loop then has to poll.
    int descriptor() const noexcept { return fd_.get(); }
    void wake() noexcept override;
    // Takes every raise back, so that the next wait blocks again.
    void clear() noexcept;

    // Raises the wake-up behind a descriptor (or a duplicate of it); async-signal-safe.
    static void raise(int descriptor) noexcept;

private:
    UniqueFd fd_;
};

}  // namespace Brannor::Velk
