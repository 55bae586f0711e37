/*
 * Checks the conversions of a 16-byte identifier between raw bytes, four 32-bit words, plain hex
 * text and braced text. The interface identifiers serve as fixed points: text and words must give
 * their bytes, and their bytes must print as the same text. Refused input and random creation are
 * covered too.
 */
#include "client/connection/Tessid.h"
#include "velk/InterfaceIds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Brannor::Velk;

namespace {

// Builds the words by hand, independently of the text parser. The first group and the two 16-bit
// groups are stored low byte first, the last eight bytes in reading order: bytes 45 75 20 11 give
// 0x11207545, and 77 A6 64 47 give 0xA6774764.
Tessid fromIID(const OrbaseIID& iid) {
    Tessid fromBytes;
    // A byte is promoted to int, so the cast comes before the shift by 24, which would otherwise
    // move a byte of 0x80 or more into the sign bit.
    std::uint32_t w1 = iid.bytes[0] | iid.bytes[1] << 8 | iid.bytes[2] << 16 | std::uint32_t(iid.bytes[3]) << 24;
    std::uint32_t w2 = std::uint32_t(iid.bytes[4] | iid.bytes[5] << 8) << 16 | (iid.bytes[6] | iid.bytes[7] << 8);
    std::uint32_t w3 = std::uint32_t(iid.bytes[8]) << 24 | iid.bytes[9] << 16 | iid.bytes[10] << 8 | iid.bytes[11];
    std::uint32_t w4 = std::uint32_t(iid.bytes[12]) << 24 | iid.bytes[13] << 16 | iid.bytes[14] << 8 | iid.bytes[15];
    fromBytes.fromWords(w1, w2, w3, w4);
    return fromBytes;
}

std::string plainOf(const Tessid& id) {
    // 32 digits and the terminator.
    char text[33];
    id.toPlainText(text);
    return text;
}

std::string bracedOf(const Tessid& id) {
    // 32 digits, four hyphens, two braces and the terminator.
    char text[39];
    id.toBracedText(text);
    return text;
}

}  // namespace

TEST(TessidTest, TextFormsFollowTheComByteOrder) {
    Tessid id;
    ASSERT_TRUE(id.fromBracedText("{11207545-A677-4764-8692-5682AA5A87C6}"));
    EXPECT_EQ(0, std::memcmp(id.data(), kIID_IClientService.bytes, 16));
    EXPECT_EQ("11207545A677476486925682AA5A87C6", plainOf(id));
    EXPECT_EQ("{11207545-A677-4764-8692-5682AA5A87C6}", bracedOf(id));

    // Every fixed identifier reads back as the text it was declared from.
    const std::pair<OrbaseIID, const char*> table[] = {
        {kIID_IOrbase, "{00000000-0000-0000-C000-000000000046}"},
        {kIID_IClientLogCallback, "{45B0A38A-BF5D-4FDA-961F-3E974665B8ED}"},
        {kIID_IClientSession, "{A4B18DE7-1276-4926-8DE5-C05207BF3C83}"},
        {kIID_IAtrionContentService, "{97804B35-18F8-4E4D-9B2B-144FAA9CA16D}"},
        {kIID_IVersionCheckerService, "{C0BAA3F9-B559-4872-AE24-5F538D3A8764}"},
        {kIID_IAtrionContentDownloadResult, "{3EC995B9-1B9D-4B7E-A5B5-BE37CC6011EC}"},
        {kIID_IVersionCheckResult, "{0BF77BEE-E538-4475-BB53-F52ECB236502}"},
        {kIID_IAtrionContentDownloadCallback, "{FFE31C4A-96AB-4FF5-A7F0-B1311035FE1D}"},
        {kIID_IVersionCheckCallback, "{2808640C-AFB0-46C0-9C5C-3B3AC0C6FDED}"},
    };
    // Goes both ways for each entry, so an error made alike in printing and parsing cannot cancel
    // itself out.
    for (const auto& [iid, text] : table) {
        EXPECT_EQ(text, bracedOf(fromIID(iid))) << text;
        Tessid parsed;
        ASSERT_TRUE(parsed.fromBracedText(text));
        EXPECT_EQ(0, std::memcmp(parsed.data(), iid.bytes, 16)) << text;
    }
}

TEST(TessidTest, WordsRoundTrip) {
    // The second word joins two groups of the text, A677 and 4764.
    Tessid id(0x11207545, 0xA6774764, 0x86925682, 0xAA5A87C6);
    EXPECT_EQ(0, std::memcmp(id.data(), kIID_IClientService.bytes, 16));
    std::uint32_t w1, w2, w3, w4;
    id.toWords(w1, w2, w3, w4);
    EXPECT_EQ(0x11207545u, w1);
    EXPECT_EQ(0xA6774764u, w2);
    EXPECT_EQ(0x86925682u, w3);
    EXPECT_EQ(0xAA5A87C6u, w4);
    Tessid copy = id;
    EXPECT_EQ(plainOf(id), plainOf(copy));
}

TEST(TessidTest, PlainTextParsingKeepsTheValueOnWrongLengths) {
    // A value other than zero, so that a refused text which cleared the identifier would be
    // noticed.
    Tessid id(1, 2, 3, 4);
    const std::string before = plainOf(id);
    EXPECT_FALSE(id.fromPlainText(std::string(31, 'A').c_str()));
    EXPECT_FALSE(id.fromPlainText(std::string(33, 'A').c_str()));
    EXPECT_FALSE(id.fromPlainText(""));
    EXPECT_FALSE(id.fromPlainText(nullptr));
    EXPECT_EQ(before, plainOf(id));

    // Groups that do not convert read as zero.
    EXPECT_TRUE(id.fromPlainText(std::string(32, 'G').c_str()));
    // Only the length decides about acceptance: 32 characters that are not hex digits still return
    // true.
    EXPECT_FALSE(id.isNonZero());
    EXPECT_EQ(std::string(32, '0'), plainOf(id));

    ASSERT_TRUE(id.fromPlainText("11207545A677476486925682AA5A87C6"));
    EXPECT_EQ(0, std::memcmp(id.data(), kIID_IClientService.bytes, 16));
}

TEST(TessidTest, BracedTextIgnoresTheSeparators) {
    Tessid id;
    // Has the usual 38 characters with other ones in the separator positions.
    ASSERT_TRUE(id.fromBracedText("x11207545zA677z4764q8692#5682AA5A87C6!"));
    EXPECT_EQ("{11207545-A677-4764-8692-5682AA5A87C6}", bracedOf(id));
    // One digit short, 37 characters in all, and therefore refused.
    EXPECT_FALSE(id.fromBracedText("{11207545-A677-4764-8692-5682AA5A87C}"));
}

TEST(TessidTest, RandomIdentifiersDiffer) {
    Tessid zero;
    EXPECT_FALSE(zero.isNonZero());
    EXPECT_EQ(std::string(32, '0'), plainOf(zero));
    Tessid a, b;
    ASSERT_TRUE(a.createRandom());
    ASSERT_TRUE(b.createRandom());
    EXPECT_TRUE(a.isNonZero());
    EXPECT_NE(plainOf(a), plainOf(b));
}
