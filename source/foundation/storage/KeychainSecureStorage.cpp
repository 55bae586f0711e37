/*
 * Checks targets and values against the store's limits, then passes them to the Secret Service
 * functions with the time limit given at construction. Bad input is thus answered with
 * KeychainInvalidParameter before any D-Bus traffic. Errors of the service functions are returned
 * unchanged.
 */
#include "KeychainSecureStorage.h"

#include "foundation/storage/KeychainErrorCategory.h"
#include "foundation/storage/SecretServiceClient.h"

#include <glib.h>

namespace Brannor::Velk {

using namespace Brannor::Keychain;

namespace {

// Targets travel as D-Bus strings: valid UTF-8 without NUL, and within the length limit.
ErrorCode checkTarget(const std::string& target) {
    if (target.empty()) return makeKeychainError(KeychainInvalidParameter, "empty target");
    // Because a length is given, a NUL inside the target fails the validation too. The target can
    // therefore be passed on as a C string without being cut short.
    if (!g_utf8_validate(target.data(), static_cast<gssize>(target.size()), nullptr)) {
        return makeKeychainError(KeychainInvalidParameter, "target is not valid UTF-8");
    }
    // Counts UTF-16 units from the lead bytes alone, which works only because the text was
    // validated above. One character each of one, two, three and four bytes, 10 bytes in all,
    // counts as 1 + 1 + 1 + 2 = 5 units.
    std::size_t units = 0;
    for (const unsigned char byte : target) {
        if ((byte & 0xC0) == 0x80) continue;  // continuation byte
        units += byte >= 0xF0 ? 2 : 1;        // four-byte sequences need a surrogate pair
    }
    if (units > KeychainSecureStorage::maxTargetUtf16Units) {
        return makeKeychainError(KeychainInvalidParameter, "target longer than 32767 UTF-16 code units");
    }
    return {};
}

}  // namespace

KeychainSecureStorage::KeychainSecureStorage(std::chrono::milliseconds timeout) : timeout_(timeout) {}

// No connection is made here, so an unreachable service shows only at the first operation on a
// secret.
ErrorCode KeychainSecureStorage::init() { return {}; }

ErrorCode KeychainSecureStorage::shutdown() { return {}; }

ErrorCode KeychainSecureStorage::setSecret(const std::string& target, const std::string& value) {
    if (ErrorCode error = checkTarget(target); error.failed()) return error;
    // The limit is inclusive: 2559 bytes pass and 2560 are refused. An empty value passes as well.
    if (value.size() > maxValueBytes) {
        return makeKeychainError(KeychainInvalidParameter, "value longer than 2559 bytes");
    }
    return storeSecretBytes(target, value, timeout_);
}

ErrorCode KeychainSecureStorage::getSecret(const std::string& target, std::optional<std::string>& out) {
    if (ErrorCode error = checkTarget(target); error.failed()) return error;
    // The lookup fills a local string, so out is touched only after success.
    std::string bytes;
    if (ErrorCode error = lookupSecretBytes(target, bytes, timeout_); error.failed()) return error;
    out = std::move(bytes);
    return {};
}

ErrorCode KeychainSecureStorage::removeSecret(const std::string& target) {
    if (ErrorCode error = checkTarget(target); error.failed()) return error;
    return clearSecretBytes(target, timeout_);
}

}  // namespace Brannor::Velk
