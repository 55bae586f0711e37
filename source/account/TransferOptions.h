#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Brannor::Velk {

// Bounds that keep a stalled or hostile server from holding a request (and the service's
// shutdown) forever. A value of 0 switches that bound off.
struct TransferBounds {
    long connectTimeoutSeconds = 30;
    // A transfer slower than lowSpeedLimitBytes per second for lowSpeedTimeSeconds ends; this also
    // ends a server that accepted the connection and then sends nothing.
    long lowSpeedLimitBytes = 1;
    long lowSpeedTimeSeconds = 60;
    // Total time of a request without a time-out of its own.
    long maxTransferSeconds = 600;
    std::size_t maxBodyBytes = 256u * 1024u * 1024u;
};

struct TransferOptions {
    TransferBounds bounds;
    // Empty: the hosts of currentServerHostSettings() at construction.
    std::string probeUrl;
    std::string extraCaFile;
    bool useHostSettings = true;
    // Steady clock in nanoseconds; empty: std::chrono::steady_clock.
    std::function<std::int64_t()> steadyClockNanoseconds;
};

}  // namespace Brannor::Velk
