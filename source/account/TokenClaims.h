#pragma once

#include "account/IJWTValidate.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Brannor::Velk {

struct UserIdentity {
    std::string name;
    std::string email;
};

// Name and e-mail of an ID token; nothing only when neither could be read.
std::optional<UserIdentity> readUserIdentity(IJWTValidate& decoder, const std::string& idToken);

// Whether the token decodes as a JWT. Logs nothing.
bool isRefreshTokenWellFormed(const std::string& token);

// A time claim ("iat", "exp") in seconds since 1970 when it is a JSON integer that fits 64 bits;
// nothing otherwise, and for a token that does not decode. Logs nothing.
std::optional<std::int64_t> readDateClaim(const std::string& token, const std::string& claim);

}  // namespace Brannor::Velk
