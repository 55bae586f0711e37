#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Brannor::Velk {

// "%Y-%m-%dT%H:%M:%SZ" in UTC.
std::string formatIsoUtcTime(std::int64_t secondsSince1970);
// Nothing when the text does not have exactly that form.
std::optional<std::int64_t> parseIsoUtcTime(const std::string& text);

}  // namespace Brannor::Velk
