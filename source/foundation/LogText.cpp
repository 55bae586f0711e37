#include "LogText.h"

#include <boost/nowide/utf/utf.hpp>

namespace Brannor::Velk {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Length of the valid UTF-8 sequence at the start of text and its code point; 0 when the first
// byte does not start one (overlong forms, surrogates and values past U+10FFFF are not valid).
std::size_t utf8Sequence(std::string_view text, char32_t& codePoint) {
    namespace utf = boost::nowide::utf;
    const char* p = text.data();
    const utf::code_point c = utf::utf_traits<char>::decode(p, text.data() + text.size());
    if (c == utf::illegal || c == utf::incomplete) return 0;
    codePoint = static_cast<char32_t>(c);
    return static_cast<std::size_t>(p - text.data());
}

// Characters that are valid text but act on the line: C1 controls (NEL among them), the line and
// paragraph separators, and the controls that reorder what a viewer shows.
bool actsOnTheLine(char32_t c) {
    return (c >= 0x80 && c <= 0x9f) || c == 0x2028 || c == 0x2029 || c == 0x061c || c == 0x200e || c == 0x200f ||
           (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

void appendByteEscape(std::string& out, unsigned char byte) {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xf];
}

void appendCharacterEscape(std::string& out, char32_t c) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xf];
}

}  // namespace

std::string textForLog(std::string_view text, std::size_t maxBytes) {
    const std::string_view taken = text.substr(0, maxBytes);
    std::string out;
    out.reserve(taken.size() + 32);
    std::size_t at = 0;
    while (at < taken.size()) {
        const auto byte = static_cast<unsigned char>(taken[at]);
        if (byte >= 0x20 && byte < 0x7f) {
            out += taken[at++];
            continue;
        }
        if (byte < 0x80) {
            if (byte == '\n') out += "\\n";
            else if (byte == '\r') out += "\\r";
            else if (byte == '\t') out += "\\t";
            else appendByteEscape(out, byte);
            ++at;
            continue;
        }
        char32_t codePoint = 0;
        const std::size_t length = utf8Sequence(text.substr(at), codePoint);
        if (length == 0) {
            appendByteEscape(out, byte);
            ++at;
            continue;
        }
        // A character that straddles the bound is left out whole.
        if (at + length > taken.size()) break;
        if (actsOnTheLine(codePoint)) {
            appendCharacterEscape(out, codePoint);
        } else {
            out.append(taken.substr(at, length));
        }
        at += length;
    }
    if (at < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace Brannor::Velk
