#pragma once

#include "foundation/ErrorCode.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Brannor::Velk {

// Ordered name/value pairs, duplicates allowed: query parameters, form fields and header lines.
using HttpParameterList = std::vector<std::pair<std::string, std::string>>;

struct HttpGetResult {
    ErrorCode error;
    std::string body;  // the received bytes, one character per byte
};

struct HttpGetBinaryResult {
    ErrorCode error;
    std::vector<std::uint8_t> body;
};

struct HttpPostResult {
    ErrorCode error;
    std::string body;
};

}  // namespace Brannor::Velk
