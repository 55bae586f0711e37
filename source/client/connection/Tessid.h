#pragma once

#include <cstdint>

namespace Brannor::Velk {

// A 16-byte identifier in COM byte order with its text forms; the unique part of sender IDs.
class Tessid {
public:
    Tessid() = default;
    Tessid(std::uint32_t w1, std::uint32_t w2, std::uint32_t w3, std::uint32_t w4) { fromWords(w1, w2, w3, w4); }
    Tessid(const Tessid&) = default;
    Tessid& operator=(const Tessid&) = default;
    virtual ~Tessid() = default;

    // Random bytes from the kernel; on failure false and the bytes stay as they were.
    bool createRandom();
    bool isNonZero() const;

    void fromWords(std::uint32_t w1, std::uint32_t w2, std::uint32_t w3, std::uint32_t w4);
    void toWords(std::uint32_t& w1, std::uint32_t& w2, std::uint32_t& w3, std::uint32_t& w4) const;
    std::uint32_t getWord1() const;
    std::uint32_t getWord2() const;
    std::uint32_t getWord3() const;
    std::uint32_t getWord4() const;

    // 32 upper-case hex digits into a buffer of at least 33 bytes; nothing with a null buffer.
    void toPlainText(char* buffer) const;
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" into a buffer of at least 39 bytes.
    void toBracedText(char* buffer) const;
    // Exactly 32 (38) characters, converted group by group; a group that does not convert reads 0.
    bool fromPlainText(const char* text);
    bool fromBracedText(const char* text);

    // The four words as a declaration text in one of four styles (0-3), cut to the buffer's size;
    // to stderr with a null buffer or size 0.
    void printDeclaration(std::int32_t style, char* buffer, std::uint32_t bufferSize) const;

    const std::uint8_t* data() const { return bytes_; }

private:
    std::uint32_t first() const;
    std::uint16_t second() const;
    std::uint16_t third() const;
    void setFirstThree(std::uint32_t a, std::uint16_t b, std::uint16_t c);

    std::uint8_t bytes_[16] = {};
};

}  // namespace Brannor::Velk
