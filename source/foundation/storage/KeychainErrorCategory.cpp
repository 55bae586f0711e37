/*
 * Gives the keychain codes an error category of their own, with a fixed text for each known code
 * and a numbered text for the rest.
 */
#include "KeychainErrorCategory.h"

namespace Brannor::Keychain {

namespace {

class KeychainCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "Brannor::Keychain"; }

    std::string message(int code) const override {
        switch (code) {
            case 0: return "The operation completed successfully.";
            case KeychainAccessDenied: return "Access is denied: the keyring holding the secret is locked.";
            case KeychainInvalidParameter: return "The parameter is incorrect.";
            case KeychainNotFound: return "Element not found.";
            case KeychainCancelled: return "The operation was canceled by the user.";
            case KeychainInternalError: return "The Secret Service refused the request.";
            case KeychainServiceUnreachable: return "No Secret Service is reachable on the session bus.";
            case KeychainTimeout: return "The Secret Service did not answer in time.";
            // An unlisted code still yields a usable text: 42 gives "Keychain error 42".
            default: return "Keychain error " + std::to_string(code);
        }
    }
};

}  // namespace

// Categories are told apart by address, as isKeychainNotFound does, so each call must return the
// same object. The local static is built on first use, which C++ makes thread-safe and which also
// serves callers running during static initialization.
const std::error_category& keychain_category() {
    static const KeychainCategory category;
    return category;
}

}  // namespace Brannor::Keychain
