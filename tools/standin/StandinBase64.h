/*
 * Converts raw bytes to base64 text and back through OpenSSL's block functions, and checks whether
 * bytes are well-formed UTF-8. The functions keep no state and can be called in any order. Bad
 * input shows in the result, as nullopt or false, not as an exception.
 */
#pragma once

#include <openssl/evp.h>

#include <algorithm>
#include <optional>
#include <string>

namespace Brannor::Velk::Standin {

// Standard base64 with padding, for bytes that must cross the control interface's JSON unchanged.
inline std::string encodeBase64(const std::string& bytes) {
    // Four characters per started group of three bytes, plus one for the terminating NUL that
    // EVP_EncodeBlock writes: 4 bytes need 4 * 2 + 1 = 9, and the resize below leaves 8.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(std::max(length, 0)));
    return out;
}

inline std::optional<std::string> decodeBase64(const std::string& text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out(text.size() / 4 * 3 + 1, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0) return std::nullopt;
    // EVP_DecodeBlock counts the padding as decoded zero bytes, so they are taken off here: "TQ=="
    // decodes to length 3, less 2 for the padding, which leaves the single byte "M".
    std::size_t padding = 0;
    for (auto it = text.rbegin(); it != text.rend() && *it == '=' && padding < 2; ++it) ++padding;
    out.resize(static_cast<std::size_t>(length) - padding);
    return out;
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
inline bool isValidUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        unsigned long value = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xc2 && c <= 0xdf) {
            extra = 1;
            value = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            extra = 2;
            value = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            extra = 3;
            value = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is malformed; this also keeps the reads below
        // in range.
        if (i + extra >= text.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) return false;
            value = (value << 6) | (next & 0x3f);
        }
        // The lead byte alone can't rule these out: F4 90 80 80 has a valid lead but yields
        // 0x110000.
        if ((extra == 2 && (value < 0x800 || (value >= 0xd800 && value <= 0xdfff))) ||
            (extra == 3 && (value < 0x10000 || value > 0x10ffff))) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

}  // namespace Brannor::Velk::Standin
