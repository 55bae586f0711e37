#pragma once

#include "foundation/ErrorCode.h"

#include <array>
#include <cstdint>
#include <string>

namespace Brannor::Velk {

using Sha256Digest = std::array<std::uint8_t, 32>;

class ICryptoProvider {
public:
    virtual ~ICryptoProvider() = default;
    virtual ErrorCode init() = 0;
    virtual ErrorCode shutdown() = 0;
    // 32 zero bytes when not initialised or when hashing fails.
    virtual Sha256Digest sha256Digest(const std::string& data) = 0;
};

// The process's provider (an OpenSslCryptoProvider).
ICryptoProvider& getCryptoProvider();

}  // namespace Brannor::Velk
