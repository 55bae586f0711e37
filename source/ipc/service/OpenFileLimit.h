#pragma once

#include "foundation/ErrorCode.h"

#include <cstddef>
#include <cstdint>

namespace Brannor::Velk {

// nanomsg's socket table holds this many sockets per process (a limit built into the library).
inline constexpr std::size_t kNanomsgSocketLimit = 512;
// Sockets and descriptors kept free for the service's own endpoints and everything else it opens
// (log files, HTTP connections, the secret store's bus connection).
inline constexpr std::size_t kReservedSockets = 16;
inline constexpr std::size_t kReservedDescriptors = 128;
// A session endpoint takes two event descriptors and its listening socket, plus one per
// connection of its client; one more leaves room for a client that reconnects.
inline constexpr std::size_t kDescriptorsPerSession = 5;

// Raises the soft limit of open files to the hard limit. The service calls it once at start.
ErrorCode raiseOpenFileLimit();

// The most client sessions that nanomsg's table and a soft open-file limit allow.
std::size_t maxClientSessionsFor(std::uint64_t openFileLimit);
// The same for the limit in force now.
std::size_t maxClientSessions();

}  // namespace Brannor::Velk
