#pragma once

#include "foundation/storage/ISecureStorage.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Brannor::Velk {

// Secrets kept in memory only, with the answers of the real store (1168 of keychain_category for a
// missing entry). For tests and programs that must run without a keyring. Stores made on one shared
// keyring see each other's secrets, like two processes on one Secret Service.
class InMemorySecureStorage final : public ISecureStorage {
public:
    struct Keyring {
        std::mutex mutex;
        std::map<std::string, std::string> entries;
    };

    InMemorySecureStorage();
    explicit InMemorySecureStorage(std::shared_ptr<Keyring> keyring);

    ErrorCode init() override;
    ErrorCode shutdown() override;
    ErrorCode setSecret(const std::string& target, const std::string& value) override;
    ErrorCode getSecret(const std::string& target, std::optional<std::string>& out) override;
    ErrorCode removeSecret(const std::string& target) override;

private:
    std::shared_ptr<Keyring> keyring_;
};

}  // namespace Brannor::Velk
