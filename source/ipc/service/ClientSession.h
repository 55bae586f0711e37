#pragma once

#include "ipc/ProtocolVersion.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Brannor::Velk {

// One connected client in the session list.
template <typename Proxy>
struct ClientSession {
    std::shared_ptr<Proxy> proxy;
    std::int64_t lastSeen = 0;  // monotonic nanoseconds of the last sign of life
    std::string clientAppID;
    std::string senderID;
    ProtocolVersion protocolVersion;
    ProtocolVersion minProtocolVersion;
    std::int32_t processID = 0;
};

}  // namespace Brannor::Velk
