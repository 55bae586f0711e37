#pragma once

#include <string>
#include <string_view>

namespace Brannor::Velk {

// A text from outside (a peer's or a server's) as it may go into a log line: control characters
// are written as escapes ("\n", "\r", "\t", "\xNN"), so the text cannot start a forged line.
inline std::string textForLog(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        }
    }
    return out;
}

}  // namespace Brannor::Velk
