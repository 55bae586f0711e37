#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Brannor::Velk {

// RFC 4648 section 5 alphabet, no "=" fill.
std::string base64UrlEncode(const std::uint8_t* data, std::size_t size);

// Strict: only the base64url alphabet, with "=" fill allowed only where it completes the last
// group; a length that cannot come from an encoder, or any other byte, gives nothing.
std::optional<std::string> base64UrlDecode(std::string_view text);

}  // namespace Brannor::Velk
