/*
 * Reads single facts out of tokens, reporting what is missing or unreadable as an empty result and
 * not as an error.
 */
#include "account/TokenClaims.h"

#include "account/JwtDecode.h"

#include <limits>

namespace Brannor::Velk {

std::optional<UserIdentity> readUserIdentity(IJWTValidate& decoder, const std::string& idToken) {
    const auto name = decoder.getUserName(idToken);
    const auto email = decoder.getUserEmail(idToken);
    if (!name && !email) return std::nullopt;
    return UserIdentity{name.value_or(std::string()), email.value_or(std::string())};
}

bool isRefreshTokenWellFormed(const std::string& token) {
    std::string error;
    // Judges the form only: an expired token passes too.
    return decodeJwt(token, error).has_value();
}

std::optional<std::int64_t> readDateClaim(const std::string& token, const std::string& claim) {
    std::string error;
    const auto decoded = decodeJwt(token, error);
    if (!decoded) return std::nullopt;
    const auto value = decoded->payload.find(claim);
    // A string such as "1700" or a fraction such as 1.5 is refused, not converted.
    if (value == decoded->payload.end() || !value->is_number_integer()) return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto unsignedValue = value->get<std::uint64_t>();
        // JSON may hold values up to 2^64-1; cast unchecked, 2^63 would come out as a negative
        // time.
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(unsignedValue);
    }
    return value->get<std::int64_t>();
}

}  // namespace Brannor::Velk
