#pragma once

namespace Brannor::Velk {

// A process-wide signal that ends the main loop's wait early. Worker threads raise it when they
// leave a result or a flag for the loop, the stop signals raise it so that a long wait still ends
// at once. The loop polls its descriptor beside its sockets and clears it before each pass.

// Creates the signal on the first call (the loop's owner calls it once at start); -1 when it
// cannot be created, and the loop then has to poll.
int mainLoopWakeupDescriptor();
// From any thread and from a signal handler; does nothing before the descriptor exists.
void wakeMainLoop() noexcept;
// Takes every raised signal back, so that the next wait blocks again.
void clearMainLoopWakeups() noexcept;

}  // namespace Brannor::Velk
