#pragma once

#include "account/IJWTValidate.h"
#include "foundation/storage/OAuthTokens.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Brannor::Velk {

// What a token endpoint's answer amounts to.
enum class TokenAnswerKind {
    Tokens,    // a complete token answer
    Refused,   // the provider refused the grant ("error" other than a temporary one)
    Unusable,  // not JSON, a member of the wrong type, incomplete, or a temporary provider error
};

struct TokenAnswer {
    TokenAnswerKind kind = TokenAnswerKind::Unusable;
    std::optional<OAuthTokens> tokens;
};

// An "issued_at" further than this from now is taken for a wrong unit and replaced by now.
inline constexpr std::int64_t kMaxIssuedAtSkewSeconds = 86400;

// Reads a token answer. "issued_at" and "expires_in" are 64-bit numbers (a fraction is cut off);
// without "issued_at" (or with one more than a day away) the times count from now. Logs
// "Access token parse error: {}" and "Access token error: {}: {}", never the answer itself.
TokenAnswer parseTokenResponse(const std::string& answer, std::int64_t now, IJWTValidate& decoder);

}  // namespace Brannor::Velk
