#pragma once

#include "ipc/ProtocolVersion.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace Brannor::Velk {

// The typed conversions of the payload readers. Each returns nothing for a value of another type.
std::optional<std::string> jsonToText(const nlohmann::json& value);
std::optional<bool> jsonToFlag(const nlohmann::json& value);
// Integers are kept in 32 bits, floating-point numbers truncated toward zero (nothing when the result
// is outside int32), booleans give 0 or 1.
std::optional<int32_t> jsonToWholeNumber(const nlohmann::json& value);
std::optional<ProtocolVersion> jsonToProtocolVersion(const nlohmann::json& value);

// Member readers for records: an absent member leaves the target unchanged and returns true; a member
// of the wrong type returns false. object must be a JSON object.
bool readTextMember(const nlohmann::json& object, std::string_view key, std::string& target);
bool readFlagMember(const nlohmann::json& object, std::string_view key, bool& target);
bool readWholeNumberMember(const nlohmann::json& object, std::string_view key, int32_t& target);
bool readProtocolVersionMember(const nlohmann::json& object, std::string_view key, ProtocolVersion& target);

}  // namespace Brannor::Velk
