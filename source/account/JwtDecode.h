#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace Brannor::Velk {

struct DecodedJwt {
    nlohmann::json header;
    nlohmann::json payload;
};

inline constexpr std::size_t kMaxJwtLength = 64 * 1024;

// Decodes a compact JWS without verifying it: exactly three parts separated by dots, header and
// payload strict base64url of JSON objects, the signature of the base64url alphabet (may be empty).
// Never throws; the error text names what is wrong, never the token's content.
std::optional<DecodedJwt> decodeJwt(std::string_view token, std::string& error);

}  // namespace Brannor::Velk
