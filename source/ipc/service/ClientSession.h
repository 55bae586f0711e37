#pragma once

#include "ipc/ProtocolVersion.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Brannor::Velk {

// One connected client in the session list.
template <typename Proxy>
struct ClientSession {
    std::shared_ptr<Proxy> proxy;
    std::int64_t lastSeen = 0;  // monotonic nanoseconds of the last sign of life
    // Monotonic nanoseconds since the session endpoint has had no client connected; none while
    // one is. A new session starts peerless: its client connects only after the connect answer.
    // Until a count has seen its client (peerSeen) this is the time of the connect.
    std::optional<std::int64_t> peerlessSince;
    // A count of the peers has seen the client connected. A session that never had its client
    // is the first to go when the session list is full.
    bool peerSeen = false;
    std::string clientAppID;
    std::string senderID;
    std::string endpointAddress;  // where the session endpoint is bound
    ProtocolVersion protocolVersion;
    ProtocolVersion minProtocolVersion;
    std::int32_t processID = 0;
};

}  // namespace Brannor::Velk
