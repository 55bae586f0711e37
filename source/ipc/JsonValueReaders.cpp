/*
 * Turns loosely typed JSON values into typed C++ ones in two layers. The converters test one
 * value's type and give nothing when it does not fit. The member readers look up a key and hand
 * its value to the matching converter through one shared template, which decides what absence and
 * failure mean.
 */
#include "ipc/JsonValueReaders.h"

#include <cmath>
#include <limits>

namespace Brannor::Velk {

using nlohmann::json;

std::optional<std::string> jsonToText(const json& value) {
    if (!value.is_string()) return std::nullopt;
    return value.get_ref<const std::string&>();
}

std::optional<bool> jsonToFlag(const json& value) {
    if (!value.is_boolean()) return std::nullopt;
    return value.get<bool>();
}

std::optional<int32_t> jsonToWholeNumber(const json& value) {
    switch (value.type()) {
        case json::value_t::number_integer:
            return static_cast<int32_t>(value.get<json::number_integer_t>());
        case json::value_t::number_unsigned:
            // Only the low 32 bits stay: 4294967297 becomes 1, whereas 4294967297.0 gives nothing.
            return static_cast<int32_t>(value.get<json::number_unsigned_t>());
        case json::value_t::number_float: {
            // Truncating before the range test lets 2147483647.9 through as 2147483647. NaN fails
            // both comparisons below and so gives nothing.
            const double truncated = std::trunc(value.get<json::number_float_t>());
            // Converting a double outside int32 is undefined: such a number is no whole number here.
            if (!(truncated >= std::numeric_limits<int32_t>::min() && truncated <= std::numeric_limits<int32_t>::max())) {
                return std::nullopt;
            }
            return static_cast<int32_t>(truncated);
        }
        case json::value_t::boolean:
            return value.get<bool>() ? 1 : 0;
        default:
            return std::nullopt;
    }
}

// Takes whatever counts as a whole number, so 2.9 is looked up as 2 and true as 1.
std::optional<ProtocolVersion> jsonToProtocolVersion(const json& value) {
    const std::optional<int32_t> number = jsonToWholeNumber(value);
    if (!number) return std::nullopt;
    return protocolVersionFromNumber(*number);
}

namespace {

template <typename T, typename Convert>
bool readMember(const json& object, std::string_view key, T& target, Convert convert) {
    const auto it = object.find(key);
    if (it == object.end()) return true;
    // A null member is present, not absent, and no converter here accepts null, so it fails the
    // read.
    std::optional<T> converted = convert(*it);
    if (!converted) return false;
    // Written only after a successful conversion, so a failed read keeps the target's earlier
    // value.
    target = std::move(*converted);
    return true;
}

}  // namespace

bool readTextMember(const json& object, std::string_view key, std::string& target) {
    return readMember(object, key, target, jsonToText);
}

bool readFlagMember(const json& object, std::string_view key, bool& target) {
    return readMember(object, key, target, jsonToFlag);
}

bool readWholeNumberMember(const json& object, std::string_view key, int32_t& target) {
    return readMember(object, key, target, jsonToWholeNumber);
}

bool readProtocolVersionMember(const json& object, std::string_view key, ProtocolVersion& target) {
    return readMember(object, key, target, jsonToProtocolVersion);
}

}  // namespace Brannor::Velk
