#pragma once

#include "foundation/crypto/ICryptoProvider.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Brannor::Velk {

// Two lower-case hex digits per byte, bytes in order.
std::string digestToHex(const Sha256Digest& digest);
std::string bytesToHex(const std::uint8_t* bytes, std::size_t length);
std::string bytesToHex(std::string_view bytes);

// The inverse of bytesToHex. Never fails: each pair is read like strtol reads base 16 (a pair that
// does not start with a digit gives 0) and its low 8 bits are kept; an odd last character is ignored.
std::string hexToBytes(std::string_view text);

}  // namespace Brannor::Velk
