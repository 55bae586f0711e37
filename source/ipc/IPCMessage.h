#pragma once

#include "foundation/ErrorCode.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace Brannor::Velk {

// One message, sent or received.
struct IPCMessageData {
    std::string IPCSocketAddress;  // the sending socket's own address
    std::string destinationID;
    std::string messageType;
    nlohmann::json payload;        // null when the message has none

    bool operator==(const IPCMessageData&) const = default;
};

// The compact envelope text (sorted keys, raw UTF-8, "payload" left out when null, {} or []),
// without the NUL. Text that is not valid UTF-8 is written with U+FFFD. Never throws; an empty
// result means the message could not be written.
std::string serializeIPCMessage(const IPCMessageData& message);
// The same from the parts, without copying the payload into a record first.
std::string serializeIPCEnvelope(const std::string& senderAddress, const std::string& destinationID,
                                 const std::string& messageType, const nlohmann::json& payload);

// Empty when the text is not JSON (logged twice) or not an envelope with a complete header (not
// logged). Never throws.
std::optional<IPCMessageData> parseIPCMessage(const std::string& text);

// Strict parse (no comments, nothing after the value). On failure logs "json parse error: <reason>"
// and sets error to value 1 of the kit's category with the reason as details. The reason never
// repeats the parsed text. Never throws.
std::optional<nlohmann::json> parseJsonLogged(const std::string& text, ErrorCode& error);

// Documents nested deeper than this are refused by parseJsonLogged: copying or writing them would
// recurse once per level.
inline constexpr int kMaxJsonNestingDepth = 256;

}  // namespace Brannor::Velk
