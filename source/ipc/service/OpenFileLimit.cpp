/*
 * Raises the soft open-file limit and works out how many client sessions fit under it;
 * maxClientSessions reads the limit afresh, so a count taken before the raise can be lower.
 */
#include "ipc/service/OpenFileLimit.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>

namespace Brannor::Velk {

ErrorCode raiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return errnoError(errno, "getrlimit");
    if (limit.rlim_cur == limit.rlim_max) return {};
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return errnoError(errno, "setrlimit");
    return {};
}

std::size_t maxClientSessionsFor(std::uint64_t openFileLimit) {
    const std::size_t bySockets = kNanomsgSocketLimit - kReservedSockets;
    // Tested first because the unsigned subtraction below would wrap round.
    if (openFileLimit <= kReservedDescriptors) return 0;
    // A limit of 1024 gives (1024 - 128) / 5 = 179; from 2608 on, the 496 sockets decide.
    const std::uint64_t byDescriptors = (openFileLimit - kReservedDescriptors) / kDescriptorsPerSession;
    return static_cast<std::size_t>(std::min<std::uint64_t>(bySockets, byDescriptors));
}

std::size_t maxClientSessions() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return maxClientSessionsFor(1024);
    return maxClientSessionsFor(limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : limit.rlim_cur);
}

}  // namespace Brannor::Velk
