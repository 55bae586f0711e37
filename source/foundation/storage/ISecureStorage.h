#pragma once

#include "foundation/ErrorCode.h"

#include <optional>
#include <string>

namespace Brannor::Velk {

// Secrets kept by the operating system's protected store under a target name. Values are bytes:
// every byte, an inner NUL too, comes back as it was stored.
class ISecureStorage {
public:
    virtual ~ISecureStorage() = default;
    virtual ErrorCode init() = 0;
    virtual ErrorCode shutdown() = 0;
    virtual ErrorCode setSecret(const std::string& target, const std::string& value) = 0;
    // On failure out is left exactly as it was; no entry is 1168 of keychain_category.
    virtual ErrorCode getSecret(const std::string& target, std::optional<std::string>& out) = 0;
    virtual ErrorCode removeSecret(const std::string& target) = 0;
};

}  // namespace Brannor::Velk
