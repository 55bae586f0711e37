/*
 * Pins down how textForLog turns arbitrary bytes into text that stays on one log line. Control
 * characters, invalid UTF-8 and certain invisible Unicode characters become visible escapes, while
 * other valid text passes unchanged. Text longer than the bound is cut and gets its full byte
 * count appended. The bound counts bytes of the input, so the escaped result may be longer than
 * the bound.
 */
#include "foundation/LogText.h"

#include <gtest/gtest.h>

namespace Brannor::Velk {
namespace {

TEST(LogText, ControlCharactersAreEscapedAndLongTextsCut) {
    // The literal counts in the table hold only while kLogTextBound is 1024: one byte more gives
    // 1025, and 1023 letters, a three-byte euro sign and "z" give 1027.
    const std::string bound(kLogTextBound, 'a');
    const std::string euro = "\xe2\x82\xac";  // three bytes
    const struct {
        const char* name;
        // A std::string can carry the NUL in "other controls", where the explicit length 5 keeps
        // the "z" behind it. Literals split before a "b" or "c" keep that letter out of the
        // preceding hex escape.
        std::string text;
        std::string logged;
    } cases[] = {
        {"empty", "", ""},
        {"plain", "ipc://redirect", "ipc://redirect"},
        {"line ends", "a\nb\rc\td", "a\\nb\\rc\\td"},
        {"other controls", std::string("\x01\x1f\x7f\0z", 5), "\\x01\\x1f\\x7f\\x00z"},
        {"escape sequence", "\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {"forged line", "1.0\r\n[2024-01-31 08:45:00 +0000] [error] [1] FORGED LINE",
         "1.0\\r\\n[2024-01-31 08:45:00 +0000] [error] [1] FORGED LINE"},
        {"UTF-8 kept", "gr\xc3\xbc\xc3\x9f \xf0\x9f\x98\x80", "gr\xc3\xbc\xc3\x9f \xf0\x9f\x98\x80"},
        {"C1 controls", "a\xc2\x85" "b\xc2\x9b" "c", "a\\u0085b\\u009bc"},
        {"line and paragraph separators", "a\xe2\x80\xa8" "b\xe2\x80\xa9", "a\\u2028b\\u2029"},
        {"bidirectional controls", "\xe2\x80\xaegnp.exe\xe2\x81\xa6\xd8\x9c\xe2\x80\x8f",
         "\\u202egnp.exe\\u2066\\u061c\\u200f"},
        {"stray continuation byte", "a\x80" "b", "a\\x80b"},
        {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"overlong NUL in three bytes", "\xe0\x80\x80", "\\xe0\\x80\\x80"},
        {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"lead byte without its end", "ab\xe2\x82", "ab\\xe2\\x82"},
        {"bytes that never start a character", "\xfe\xff", "\\xfe\\xff"},
        {"at the bound", bound, bound},
        {"one past the bound", bound + "b", bound + "... (1025 bytes)"},
        {"8 MB", std::string(8u << 20, 'x'), std::string(kLogTextBound, 'x') + "... (8388608 bytes)"},
        // The cut never tears a character: the euro sign that straddles the bound is left out.
        {"character at the bound", std::string(kLogTextBound - 1, 'a') + euro + "z",
         std::string(kLogTextBound - 1, 'a') + "... (1027 bytes)"},
        {"escapes are counted as the bytes they stand for", std::string(2000, '\n'),
         [] {
             std::string out;
             // Each newline is written as two characters, so 1024 input bytes give 2048 characters
             // before the note.
             for (std::size_t i = 0; i < kLogTextBound; ++i) out += "\\n";
             return out + "... (2000 bytes)";
         }()},
    };
    for (const auto& c : cases) EXPECT_EQ(textForLog(c.text), c.logged) << c.name;
}

TEST(LogText, AShorterBoundCutsThere) {
    EXPECT_EQ(textForLog("abcdef", 4), "abcd... (6 bytes)");
    // A text exactly as long as the bound is kept whole and gets no note.
    EXPECT_EQ(textForLog("abcd", 4), "abcd");
    // An invalid byte at the bound is one byte; a valid character that straddles it is left out.
    EXPECT_EQ(textForLog("abc\xff\xff", 4), "abc\\xff... (5 bytes)");
    // The last character fills bytes four and five, so the cut moves back to three bytes.
    EXPECT_EQ(textForLog("abc\xc3\xbc", 4), "abc... (5 bytes)");
    // With a bound of zero only the note remains.
    EXPECT_EQ(textForLog("abc", 0), "... (3 bytes)");
}

}  // namespace
}  // namespace Brannor::Velk
