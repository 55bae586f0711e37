#pragma once

#include "foundation/ErrorCode.h"

#include <string>
#include <system_error>

namespace Brannor::Keychain {

// The codes of the secure store keep the numbers that callers already know for these cases.
enum KeychainErrc : int {
    KeychainAccessDenied = 5,        // the collection holding the secret is locked
    KeychainInvalidParameter = 87,   // a target or value outside the limits, or not valid text
    KeychainNotFound = 1168,         // no entry for the target
    KeychainCancelled = 1223,        // the user dismissed a prompt of the Secret Service
    KeychainInternalError = 1359,    // the Secret Service refused the request
    KeychainServiceUnreachable = 1312,  // no Secret Service on the session bus
    KeychainTimeout = 1460,          // the Secret Service did not answer in time
};

// "Brannor::Keychain"; one instance per process.
const std::error_category& keychain_category();

inline Velk::ErrorCode makeKeychainError(int code, std::string details = {}) {
    return Velk::ErrorCode(code, keychain_category(), {}, std::move(details));
}

inline bool isKeychainNotFound(const Velk::ErrorCode& error) {
    return error.value == KeychainNotFound && error.category == &keychain_category();
}

}  // namespace Brannor::Keychain
