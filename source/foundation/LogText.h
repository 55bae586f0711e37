#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Brannor::Velk {

// The most bytes of an outside text that go into one log line.
inline constexpr std::size_t kLogTextBound = 1024;

// A text from outside (a peer's or a server's) as it may go into a log line: control characters
// are written as escapes ("\n", "\r", "\t", "\xNN"), so the text cannot start a forged line, and a
// text longer than kLogTextBound is cut there (at a character boundary) and followed by its full
// length, so that a peer cannot fill the log.
inline std::string textForLog(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::size_t kept = text.size();
    if (kept > kLogTextBound) {
        kept = kLogTextBound;
        // Back to the start of a UTF-8 sequence that would otherwise be torn.
        for (int back = 0; back < 3 && kept > 0 && (static_cast<unsigned char>(text[kept]) & 0xC0) == 0x80; ++back) {
            --kept;
        }
    }
    std::string out;
    out.reserve(kept + 32);
    for (const char c : text.substr(0, kept)) {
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
    if (kept < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace Brannor::Velk
