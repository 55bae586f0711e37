/*
 * Converts between bytes and base64url text by way of OpenSSL's block functions, which know only
 * the standard alphabet with fill, so both directions translate characters and fill around the
 * call.
 */
#include "account/Base64Url.h"

#include <openssl/evp.h>

#include <climits>
#include <vector>

namespace Brannor::Velk {

namespace {

bool isUrlAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::string base64UrlEncode(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return {};
    // Keeps the encoded length within int: at this limit it is 2147483644 characters.
    if (size > static_cast<std::size_t>(INT_MAX / 4 * 3)) return {};
    // Four characters for each group of up to three bytes, plus the NUL that EVP_EncodeBlock
    // appends.
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    while (!out.empty() && out.back() == '=') out.pop_back();
    for (char& c : out) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    return out;
}

std::optional<std::string> base64UrlDecode(std::string_view text) {
    std::size_t fill = 0;
    while (!text.empty() && text.back() == '=' && fill < 2) {
        text.remove_suffix(1);
        ++fill;
    }
    if (text.size() > static_cast<std::size_t>(INT_MAX / 2)) return std::nullopt;
    const std::size_t rest = text.size() % 4;
    // One leftover character carries six bits, too few for a byte.
    if (rest == 1) return std::nullopt;
    // Fill, when present, must complete the last group exactly.
    if (fill != 0 && (rest == 0 || rest + fill != 4)) return std::nullopt;

    std::string standard;
    standard.reserve(text.size() + 3);
    for (const char c : text) {
        // Checked here because EVP_DecodeBlock itself would take "+", "/" and surrounding blanks.
        if (!isUrlAlphabet(c)) return std::nullopt;
        standard += c == '-' ? '+' : c == '_' ? '/' : c;
    }
    const std::size_t padding = rest == 0 ? 0 : 4 - rest;
    standard.append(padding, '=');
    if (standard.empty()) return std::string();

    std::vector<unsigned char> out(standard.size() / 4 * 3 + 1);
    const int decoded = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(standard.data()),
                                        static_cast<int>(standard.size()));
    // OpenSSL counts fill as decoded zero bytes: "Zg" becomes "Zg==", decodes to 3, and 3 - 2
    // leaves the one real byte.
    if (decoded < 0 || static_cast<std::size_t>(decoded) < padding) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(decoded) - padding);
}

}  // namespace Brannor::Velk
