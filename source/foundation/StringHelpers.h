#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Brannor::Velk {

// "a;b;" gives a and b; ";a" gives "" and a; an empty text gives nothing.
std::vector<std::string> splitString(const std::string& text, const std::string& delimiter);

// "0x" and the value in lower-case hex without leading zeros.
std::string toHexString(std::uint32_t value);

}  // namespace Brannor::Velk
