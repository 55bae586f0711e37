/*
 * Converts a 16-byte identifier between its stored bytes, four 32-bit words and hex text. Bytes 0
 * to 7 hold one 32-bit and two 16-bit numbers in little-endian order, while bytes 8 to 15 are kept
 * in reading order. The word and text functions share the same small readers and writers, so words
 * and text show the same digits in the same order although the stored bytes differ.
 */
#include "client/connection/Tessid.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/random.h>

namespace Brannor::Velk {

namespace {

// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more shifted by 24
// would run into the sign bit.
std::uint32_t readLittle32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t readLittle16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint32_t readBig32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}
void writeLittle32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
void writeLittle16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
void writeBig32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * (3 - i)));
}

// One group as the C library converts it; 0 when it does not convert.
unsigned convertHex(const char* text, std::size_t from, std::size_t count) {
    // The copy ends the group for sscanf, which would otherwise read on into the digits of the
    // next one.
    const std::string part(text + from, count);
    unsigned value = 0;
    std::sscanf(part.c_str(), "%x", &value);
    return value;
}

}  // namespace

bool Tessid::createRandom() {
    // Filled apart from bytes_, so a failed or short read leaves the old identifier whole.
    std::uint8_t fresh[16];
    if (::getrandom(fresh, sizeof fresh, 0) != static_cast<ssize_t>(sizeof fresh)) return false;
    std::memcpy(bytes_, fresh, sizeof fresh);
    return true;
}

bool Tessid::isNonZero() const {
    for (std::uint8_t b : bytes_)
        if (b != 0) return true;
    return false;
}

std::uint32_t Tessid::first() const { return readLittle32(bytes_); }
std::uint16_t Tessid::second() const { return readLittle16(bytes_ + 4); }
std::uint16_t Tessid::third() const { return readLittle16(bytes_ + 6); }

void Tessid::setFirstThree(std::uint32_t a, std::uint16_t b, std::uint16_t c) {
    writeLittle32(bytes_, a);
    writeLittle16(bytes_ + 4, b);
    writeLittle16(bytes_ + 6, c);
}

void Tessid::fromWords(std::uint32_t w1, std::uint32_t w2, std::uint32_t w3, std::uint32_t w4) {
    // The high half of w2 becomes the second number and the low half the third: 0x05060708 gives
    // 0x0506 and 0x0708, stored as 06 05 08 07. getWord2 joins them again.
    setFirstThree(w1, std::uint16_t(w2 >> 16), std::uint16_t(w2 & 0xFFFF));
    writeBig32(bytes_ + 8, w3);
    writeBig32(bytes_ + 12, w4);
}

void Tessid::toWords(std::uint32_t& w1, std::uint32_t& w2, std::uint32_t& w3, std::uint32_t& w4) const {
    w1 = getWord1();
    w2 = getWord2();
    w3 = getWord3();
    w4 = getWord4();
}

std::uint32_t Tessid::getWord1() const { return first(); }
std::uint32_t Tessid::getWord2() const { return std::uint32_t(second()) << 16 | third(); }
std::uint32_t Tessid::getWord3() const { return readBig32(bytes_ + 8); }
std::uint32_t Tessid::getWord4() const { return readBig32(bytes_ + 12); }

void Tessid::toPlainText(char* buffer) const {
    if (!buffer) return;
    // Writes 16 digits, then the loop adds two per byte up to 32. The last call starts at 30 with
    // 3 bytes left, just enough for two digits and the final null.
    int at = std::snprintf(buffer, 33, "%08X%04X%04X", first(), unsigned(second()), unsigned(third()));
    for (int i = 8; i < 16 && at >= 0; ++i) at += std::snprintf(buffer + at, 33 - std::size_t(at), "%02X", bytes_[i]);
}

void Tessid::toBracedText(char* buffer) const {
    if (!buffer) return;
    // Twelve digits and a null. Each snprintf ends its pair with a null that the next pair
    // overwrites.
    char tail[13];
    for (int i = 0; i < 6; ++i) std::snprintf(tail + 2 * i, 3, "%02X", bytes_[10 + i]);
    std::snprintf(buffer, 39, "{%08X-%04X-%04X-%02X%02X-%s}", first(), unsigned(second()), unsigned(third()),
                  bytes_[8], bytes_[9], tail);
}

bool Tessid::fromPlainText(const char* text) {
    // The exact length keeps all the fixed offsets below inside the text; the last pair starts at
    // 30.
    if (!text || std::strlen(text) != 32) return false;
    setFirstThree(convertHex(text, 0, 8), std::uint16_t(convertHex(text, 8, 4)), std::uint16_t(convertHex(text, 12, 4)));
    for (int i = 0; i < 8; ++i) bytes_[8 + i] = std::uint8_t(convertHex(text, 16 + 2 * std::size_t(i), 2));
    return true;
}

bool Tessid::fromBracedText(const char* text) {
    if (!text || std::strlen(text) != 38) return false;
    // The offsets step over the brace at 0 and the dashes at 9, 14, 19 and 24, so the groups start
    // at 1, 10, 15, 20 and 25. Those separators are not compared.
    setFirstThree(convertHex(text, 1, 8), std::uint16_t(convertHex(text, 10, 4)), std::uint16_t(convertHex(text, 15, 4)));
    bytes_[8] = std::uint8_t(convertHex(text, 20, 2));
    bytes_[9] = std::uint8_t(convertHex(text, 22, 2));
    for (int i = 0; i < 6; ++i) bytes_[10 + i] = std::uint8_t(convertHex(text, 25 + 2 * std::size_t(i), 2));
    return true;
}

void Tessid::printDeclaration(std::int32_t style, char* buffer, std::uint32_t bufferSize) const {
    const unsigned w1 = getWord1(), w2 = getWord2(), w3 = getWord3(), w4 = getWord4();
    // The longest form, style 2, takes 64 characters, so the text is cut only when it is copied to
    // the caller's buffer.
    char text[160];
    switch (style) {
    case 1:
        std::snprintf(text, sizeof text, "Tessid(0x%08X, 0x%08X, 0x%08X, 0x%08X)", w1, w2, w3, w4);
        break;
    case 2:
        std::snprintf(text, sizeof text, "const Tessid id(0x%08X, 0x%08X, 0x%08X, 0x%08X);", w1, w2, w3, w4);
        break;
    case 3:
        std::snprintf(text, sizeof text, "0x%08X 0x%08X 0x%08X 0x%08X", w1, w2, w3, w4);
        break;
    // Style 0 and any number outside 1 to 3 end here.
    default:
        std::snprintf(text, sizeof text, "{ 0x%08X, 0x%08X, 0x%08X, 0x%08X }", w1, w2, w3, w4);
        break;
    }
    if (!buffer || bufferSize == 0) {
        std::fprintf(stderr, "%s\n", text);
        return;
    }
    // Ends with a null even when cut: a size of 8 keeps 7 characters.
    std::snprintf(buffer, bufferSize, "%s", text);
}

}  // namespace Brannor::Velk
