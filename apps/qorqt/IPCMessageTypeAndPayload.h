#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace Brannor::Velk {

// An outgoing message before it gets its envelope; the payload is null for messages without one.
struct IPCMessageTypeAndPayload {
    std::string messageType;
    nlohmann::json payload;

    bool operator==(const IPCMessageTypeAndPayload&) const = default;
};

}  // namespace Brannor::Velk
