/*
 * Keeps secrets in a map guarded by a mutex, both inside a Keyring that several stores may share.
 * Setting, getting and removing each hold the lock for the whole call, so stores on different
 * threads can use one Keyring. Entries last as long as something still owns the Keyring; shutdown
 * does not clear them.
 */
#include "InMemorySecureStorage.h"

#include "foundation/storage/KeychainErrorCategory.h"

namespace Brannor::Velk {

using Keychain::KeychainNotFound;
using Keychain::makeKeychainError;

InMemorySecureStorage::InMemorySecureStorage() : InMemorySecureStorage(std::make_shared<Keyring>()) {}

// keyring must not be null, because the operations use it unchecked.
InMemorySecureStorage::InMemorySecureStorage(std::shared_ptr<Keyring> keyring) : keyring_(std::move(keyring)) {}

ErrorCode InMemorySecureStorage::init() { return {}; }

ErrorCode InMemorySecureStorage::shutdown() { return {}; }

ErrorCode InMemorySecureStorage::setSecret(const std::string& target, const std::string& value) {
    std::lock_guard lock(keyring_->mutex);
    // An existing entry for the target is overwritten.
    keyring_->entries[target] = value;
    return {};
}

ErrorCode InMemorySecureStorage::getSecret(const std::string& target, std::optional<std::string>& out) {
    std::lock_guard lock(keyring_->mutex);
    const auto it = keyring_->entries.find(target);
    if (it == keyring_->entries.end()) return makeKeychainError(KeychainNotFound, "no secret stored for the target");
    out = it->second;
    return {};
}

ErrorCode InMemorySecureStorage::removeSecret(const std::string& target) {
    std::lock_guard lock(keyring_->mutex);
    if (keyring_->entries.erase(target) == 0) return makeKeychainError(KeychainNotFound, "no secret stored for the target");
    return {};
}

}  // namespace Brannor::Velk
