#pragma once

#include "foundation/ErrorCode.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Brannor::Velk {

// Ordered name/value pairs, duplicates allowed: query parameters, form fields and header lines.
using HttpParameterList = std::vector<std::pair<std::string, std::string>>;

// What a request fetches, which sets its body limit and time bounds.
enum class HttpRequestKind {
    // Reachability, discovery, OpenID, token, end-session and revocation: small answers, about 30 s in all.
    Document,
    // Content documents and images: a few tens of MiB, longer bounds.
    Content,
};

struct HttpGetResult {
    ErrorCode error;
    std::string body;  // the received bytes, one character per byte
    std::int32_t httpStatus = 0;  // the status of the answer; 0 when none arrived
};

struct HttpGetBinaryResult {
    ErrorCode error;
    std::vector<std::uint8_t> body;
    std::int32_t httpStatus = 0;
};

struct HttpPostResult {
    ErrorCode error;
    std::string body;
    std::int32_t httpStatus = 0;
};

}  // namespace Brannor::Velk
