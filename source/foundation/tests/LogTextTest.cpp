#include "foundation/LogText.h"

#include <gtest/gtest.h>

namespace Brannor::Velk {
namespace {

TEST(LogText, ControlCharactersAreEscapedAndLongTextsCut) {
    const std::string bound(kLogTextBound, 'a');
    const std::string euro = "\xe2\x82\xac";  // three bytes
    const struct {
        const char* name;
        std::string text;
        std::string logged;
    } cases[] = {
        {"empty", "", ""},
        {"plain", "ipc://redirect", "ipc://redirect"},
        {"line ends", "a\nb\rc\td", "a\\nb\\rc\\td"},
        {"other controls", std::string("\x01\x1f\x7f\0z", 5), "\\x01\\x1f\\x7f\\x00z"},
        {"UTF-8 kept", "gr\xc3\xbc\xc3\x9f", "gr\xc3\xbc\xc3\x9f"},
        {"at the bound", bound, bound},
        {"one past the bound", bound + "b", bound + "... (1025 bytes)"},
        {"8 MB", std::string(8u << 20, 'x'), std::string(kLogTextBound, 'x') + "... (8388608 bytes)"},
        // The cut never tears a character: the euro sign that straddles the bound is left out.
        {"character at the bound", std::string(kLogTextBound - 1, 'a') + euro + "z",
         std::string(kLogTextBound - 1, 'a') + "... (1027 bytes)"},
        {"escapes are counted as the bytes they stand for", std::string(2000, '\n'),
         [] {
             std::string out;
             for (std::size_t i = 0; i < kLogTextBound; ++i) out += "\\n";
             return out + "... (2000 bytes)";
         }()},
    };
    for (const auto& c : cases) EXPECT_EQ(textForLog(c.text), c.logged) << c.name;
}

}  // namespace
}  // namespace Brannor::Velk
