#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace Brannor::Velk {

// True when value is a JSON object that has a member of each name (case-sensitive, any type,
// null included).
template <typename... Keys>
bool containsKeys(const nlohmann::json& value, const Keys&... keys) {
    static_assert(sizeof...(Keys) > 0, "containsKeys needs at least one key");
    if (!value.is_object()) return false;
    return (... && (value.find(std::string_view(keys)) != value.end()));
}

// The items with the separator between each two; empty items stay.
std::string joinStrings(const std::vector<std::string>& items, const std::string& separator);

}  // namespace Brannor::Velk
