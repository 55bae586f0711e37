#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

namespace Brannor::Velk {

// On the wire one integer: major * 1000 + minor.
struct ProtocolVersion {
    int32_t major = 0;
    int32_t minor = 1;

    bool operator==(const ProtocolVersion&) const = default;
};

// What every deliverable sends as its current and its minimum version: {0, 1}.
inline constexpr ProtocolVersion kCurrentProtocolVersion{0, 1};
inline constexpr ProtocolVersion kMinimumProtocolVersion{0, 1};

// major * 1000 + minor (computed without overflow).
int64_t protocolVersionToNumber(const ProtocolVersion& version);
// Truncating division: 1002 -> {1, 2}, -1 -> {0, -1}.
ProtocolVersion protocolVersionFromNumber(int32_t number);

// The payload readers: fromJson<Record>(payload, peer) gives the record, or nothing when the payload
// is not an object, lacks a required key or holds a member of the wrong type. They never throw. The
// writers are the overloads toJson(record, peer). The peer's version is handed through and unused.
template <typename Record>
std::optional<Record> fromJson(const nlohmann::json& payload, const ProtocolVersion& peer);

}  // namespace Brannor::Velk
