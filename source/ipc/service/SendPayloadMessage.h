#pragma once

#include "foundation/ErrorCode.h"
#include "foundation/VelkErrorCategory.h"
#include "ipc/IPCSocket.h"
#include "ipc/ProtocolVersion.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace Brannor::Velk {

// Writes the record with the peer's version as context and sends it; a record that cannot be
// written is not sent and gives code 12.
template <typename Record>
ErrorCode sendPayloadMessage(IPCSocket& socket, const std::string& messageType, const std::string& destinationID,
                             const ProtocolVersion& peer, const Record& record) {
    std::optional<nlohmann::json> payload = toJson(record, peer);
    if (!payload) return makeVelkCode(VelkIpcFailure);
    return socket.send(messageType, destinationID, *payload);
}

}  // namespace Brannor::Velk
