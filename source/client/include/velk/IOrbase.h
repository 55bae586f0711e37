#pragma once

#include <cstdint>

namespace Brannor::Velk {

// A 16-byte interface identifier in COM byte order: bytes 0-3 the first group little-endian,
// 4-5 and 6-7 the second and third group little-endian, 8-15 in text order.
struct OrbaseIID {
    std::uint8_t bytes[16];
};

constexpr bool operator==(const OrbaseIID& a, const OrbaseIID& b) {
    for (int i = 0; i < 16; ++i)
        if (a.bytes[i] != b.bytes[i]) return false;
    return true;
}

// Results of the operations of the interfaces towards products.
using OrbaseResult = std::int32_t;
inline constexpr OrbaseResult kOrbaseOk = 0;
inline constexpr OrbaseResult kOrbaseNotDone = 1;
inline constexpr OrbaseResult kOrbaseNoInterface = static_cast<OrbaseResult>(0x80004002u);
inline constexpr OrbaseResult kOrbaseInvalidArgument = static_cast<OrbaseResult>(0x80070057u);

// The base of every interface between a product and the libraries. No virtual destructor: an
// object goes when release drops its last reference.
class IOrbase {
public:
    static constexpr OrbaseIID iid{{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

    // On success *out holds the interface with one more reference; otherwise null.
    virtual OrbaseResult queryInterface(const OrbaseIID& iid, void** out) = 0;
    virtual std::uint32_t addRef() = 0;
    // The count after the release; 0 once the object is gone.
    virtual std::uint32_t release() = 0;

protected:
    ~IOrbase() = default;
};

}  // namespace Brannor::Velk
