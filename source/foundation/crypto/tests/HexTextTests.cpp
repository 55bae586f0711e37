/*
 * Checks both directions of the hex conversion, first against fixed texts, then as a round trip.
 */
#include "foundation/crypto/HexText.h"

#include <gtest/gtest.h>

#include <string>

using namespace Brannor::Velk;
using namespace std::string_literals;

TEST(HexText, BytesToHexWritesTwoLowerCaseDigitsPerByte) {
    EXPECT_EQ(bytesToHex(""), "");
    // The s suffix keeps the length of the literal; without it the text would end at the leading
    // NUL and be empty.
    EXPECT_EQ(bytesToHex("\x00\xab"s), "00ab");
    EXPECT_EQ(bytesToHex("\xff\x10\x01"s), "ff1001");
    EXPECT_EQ(bytesToHex(nullptr, 4), "");

    Sha256Digest digest{};
    EXPECT_EQ(digestToHex(digest), std::string(64, '0'));
    // Marking the first and last byte shows order and full length: byte 31 lands at characters 62
    // and 63.
    digest[0] = 0xde;
    digest[31] = 0x0f;
    const std::string hex = digestToHex(digest);
    ASSERT_EQ(hex.size(), 64u);
    EXPECT_EQ(hex.substr(0, 2), "de");
    EXPECT_EQ(hex.substr(62), "0f");
}

TEST(HexText, HexToBytesReadsPairsLikeStrtol) {
    struct Case {
        std::string text;
        std::string bytes;
    };
    const Case cases[] = {
        {"", ""},
        {"00ff10", "\x00\xff\x10"s},
        {"abc", "\xab"},          // odd last character ignored
        {"ABcd", "\xab\xcd"},     // either case
        {"zz12", "\x00\x12"s},    // no digit: 0
        {"1z", "\x01"},           // reading stops at the first non-digit
        {" f", "\x0f"},           // leading blank allowed
        {"-1", "\xff"},           // a sign is allowed, low 8 bits kept
        {"+a", "\x0a"},
    };
    // The text in the failure message tells which row of the table broke.
    for (const auto& c : cases) {
        EXPECT_EQ(hexToBytes(c.text), c.bytes) << "text \"" << c.text << "\"";
    }
}

TEST(HexText, RoundTripKeepsEveryByte) {
    std::string all;
    // Covers NUL and the values from 0x80 up, which are negative where char is signed and would
    // break an index made without the unsigned cast.
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    EXPECT_EQ(hexToBytes(bytesToHex(all)), all);
}
