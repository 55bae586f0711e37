#pragma once

#include "foundation/storage/ISecureStorage.h"

#include <chrono>
#include <cstddef>

namespace Brannor::Velk {

// Secrets in the Secret Service (libsecret). No state beyond the time limit: entries live in the
// keyring across processes until removed. Failures carry keychain_category codes.
class KeychainSecureStorage final : public ISecureStorage {
public:
    // The limits of the credential store the entries come from: a target of at most 32767 UTF-16
    // code units and a value of at most 2559 bytes.
    static constexpr std::size_t maxTargetUtf16Units = 32767;
    static constexpr std::size_t maxValueBytes = 2559;
    // How long one operation may wait for the Secret Service.
    static constexpr std::chrono::milliseconds defaultTimeout{5000};

    explicit KeychainSecureStorage(std::chrono::milliseconds timeout = defaultTimeout);

    ErrorCode init() override;
    ErrorCode shutdown() override;
    ErrorCode setSecret(const std::string& target, const std::string& value) override;
    ErrorCode getSecret(const std::string& target, std::optional<std::string>& out) override;
    ErrorCode removeSecret(const std::string& target) override;

private:
    std::chrono::milliseconds timeout_;
};

}  // namespace Brannor::Velk
