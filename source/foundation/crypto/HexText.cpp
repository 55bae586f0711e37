/*
 * Converts bytes to hex text and back; the digest and string_view forms both end in the pointer
 * version, which does the work.
 */
#include "foundation/crypto/HexText.h"

#include <cstdlib>

namespace Brannor::Velk {

std::string bytesToHex(const std::uint8_t* bytes, std::size_t length) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    if (bytes == nullptr) return text;
    text.reserve(2 * length);
    for (std::size_t i = 0; i < length; ++i) {
        // The high half comes first: 0xab gives 'a', then 'b'.
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0f];
    }
    return text;
}

std::string bytesToHex(std::string_view bytes) {
    return bytesToHex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string digestToHex(const Sha256Digest& digest) { return bytesToHex(digest.data(), digest.size()); }

std::string hexToBytes(std::string_view text) {
    std::string bytes;
    const std::size_t count = text.size() / 2;
    bytes.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The terminator stops strtol after two characters, so it cannot read into the next pair.
        const char pair[3] = {text[2 * i], text[2 * i + 1], '\0'};
        const long value = std::strtol(pair, nullptr, 16);
        // Going through unsigned keeps the low bits of a negative result: "-1" gives 0xff.
        bytes += static_cast<char>(static_cast<unsigned long>(value) & 0xffu);
    }
    return bytes;
}

}  // namespace Brannor::Velk
