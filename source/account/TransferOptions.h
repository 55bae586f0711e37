#pragma once

#include "account/HttpTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Brannor::Velk {

// Bounds that keep a stalled, trickling or hostile server from holding a request (and the
// service's only thread, or its shutdown) for long. A value of 0 switches that bound off.
struct TransferBounds {
    long connectTimeoutSeconds = 30;
    // A transfer slower than lowSpeedLimitBytes per second for lowSpeedTimeSeconds ends; this also
    // ends a server that accepted the connection and then sends nothing.
    long lowSpeedLimitBytes = 1;
    long lowSpeedTimeSeconds = 60;
    // Total time of a request without a time-out of its own.
    long maxTransferSeconds = 600;
    // Checked as the body arrives, whatever the server announced.
    std::size_t maxBodyBytes = 32u * 1024u * 1024u;
};

// Reachability, discovery, OpenID, token, end-session and revocation: small answers, 30 s in all.
TransferBounds documentTransferBounds();
// Content documents and images.
TransferBounds contentTransferBounds();

struct TransferOptions {
    TransferBounds documentBounds = documentTransferBounds();
    TransferBounds contentBounds = contentTransferBounds();
    // Empty: the hosts of currentServerHostSettings() at construction.
    std::string probeUrl;
    std::string extraCaFile;
    bool useHostSettings = true;
    // Steady clock in nanoseconds; empty: std::chrono::steady_clock.
    std::function<std::int64_t()> steadyClockNanoseconds;

    const TransferBounds& boundsFor(HttpRequestKind kind) const {
        return kind == HttpRequestKind::Content ? contentBounds : documentBounds;
    }
};

}  // namespace Brannor::Velk
