/*
 * Waits on a set of descriptors with poll and reports only whether the wait itself failed, not
 * which descriptor is ready.
 */
#include "ipc/PollDescriptors.h"

#include <poll.h>

#include <cerrno>
#include <chrono>

namespace Brannor::Velk {

ErrorCode waitForReadable(const std::vector<int>& fds, int timeoutMs) {
    std::vector<pollfd> entries;
    entries.reserve(fds.size());
    for (int fd : fds) entries.push_back(pollfd{fd, POLLIN, 0});

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    int wait = timeoutMs;
    for (;;) {
        if (poll(entries.data(), entries.size(), wait) >= 0) return {};
        if (errno != EINTR) return errnoError(errno, "poll");
        if (timeoutMs < 0) continue;
        // Rounding up keeps the wait from ending early: with 0.4 ms left, truncation would give 0
        // and return before the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return {};
        wait = static_cast<int>(left);
    }
}

}  // namespace Brannor::Velk
