#pragma once

#include "foundation/ErrorCode.h"

#include <chrono>
#include <string>

namespace Brannor::Keychain {

// Calls of the Secret Service (libsecret) for one item per target: attribute "target", the value
// stored as bytes in the default collection. Each call runs on the calling thread in a private
// main context and ends by the time-out at the latest, so a service that never answers cannot hang
// the caller. Errors are keychain_category codes with the service's own text as details.
Velk::ErrorCode storeSecretBytes(const std::string& target, const std::string& bytes, std::chrono::milliseconds timeout);
Velk::ErrorCode lookupSecretBytes(const std::string& target, std::string& bytes, std::chrono::milliseconds timeout);
Velk::ErrorCode clearSecretBytes(const std::string& target, std::chrono::milliseconds timeout);

}  // namespace Brannor::Keychain
