/*
 * Turns the body of a token endpoint's answer into tokens, a refusal or "unusable".
 * parseTokenResponse parses the JSON and hands it to readAnswer, whose helpers throw on a member
 * of the wrong type; the exceptions are caught and logged in parseTokenResponse, which then
 * returns the default, Unusable. The difference matters to the token refresh, which signs the user
 * out on Refused alone.
 */
#include "account/TokenResponse.h"

#include "account/TokenClaims.h"
#include "foundation/LogText.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <cmath>
#include <limits>

namespace Brannor::Velk {

namespace {

using nlohmann::json;

// Thrown by the member readers. It carries the member's name but not its value, so no token can
// get into the log this way.
struct WrongType {
    std::string member;
};

// A JSON number as whole seconds, a fraction cut off; nothing beyond 64 bits.
std::optional<std::int64_t> wholeSeconds(const json& value) {
    // Must come before the next test, which is true for unsigned numbers too: 2^64-1 would there
    // be converted to -1.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        // 3599.9 becomes 3599 and -0.5 becomes 0. The lower bound itself is allowed because -2^63
        // fits.
        const double number = std::trunc(value.get<double>());
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        if (!std::isfinite(number) || number >= 9223372036854775808.0 || number < -9223372036854775808.0) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

std::int64_t secondsMember(const json& object, const char* name) {
    const auto value = wholeSeconds(object.at(name));
    if (!value) throw WrongType{name};
    return *value;
}

std::string stringMember(const json& object, const char* name) {
    const json& value = object.at(name);
    if (!value.is_string()) throw WrongType{name};
    return value.get<std::string>();
}

// Overflow needs two operands of the same sign, so the sign of b tells the direction. A huge
// "expires_in" thus gives the latest possible expiry, where a wrapped sum would be negative and
// the token expired at once.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

bool isTemporaryError(const std::string& error) {
    return error == "temporarily_unavailable" || error == "server_error";
}

// Tokens are looked for before "error", so an answer with both counts as Tokens. One with neither
// a full set nor an "error" is Unusable.
TokenAnswer readAnswer(const json& answer, std::int64_t now, IJWTValidate& decoder) {
    if (!answer.is_object()) return {};

    std::int64_t issuedAt = now;
    if (answer.contains("issued_at")) {
        const std::int64_t given = secondsMember(answer, "issued_at");
        // Milliseconds, or a clock far off, must not move the expiry by years.
        const bool plausible = given >= now - kMaxIssuedAtSkewSeconds && given <= now + kMaxIssuedAtSkewSeconds;
        if (plausible) issuedAt = given;
    }

    if (answer.contains("access_token") && answer.contains("refresh_token") && answer.contains("expires_in")) {
        const std::int64_t lifetime = secondsMember(answer, "expires_in");
        OAuthTokens tokens;
        tokens.accessToken = stringMember(answer, "access_token");
        tokens.refreshToken = stringMember(answer, "refresh_token");
        if (answer.contains("id_token")) {
            tokens.idToken = stringMember(answer, "id_token");
            // An ID token that yields no identity does not spoil the answer; name and e-mail just
            // stay empty.
            if (const auto identity = readUserIdentity(decoder, tokens.idToken)) {
                tokens.userDisplayName = identity->name;
                tokens.userEmail = identity->email;
            }
        }
        tokens.issuedAtTime = issuedAt;
        tokens.expiryTime = saturatingAdd(issuedAt, lifetime);
        return {TokenAnswerKind::Tokens, std::move(tokens)};
    }

    if (answer.contains("error")) {
        const std::string error = stringMember(answer, "error");
        // A description that is not a string throws here, which makes the answer Unusable even if
        // the error code alone would be a refusal.
        if (answer.contains("error_description")) {
            spdlog::error("Access token error: {}: {}", textForLog(error),
                          textForLog(stringMember(answer, "error_description")));
        }
        return {isTemporaryError(error) ? TokenAnswerKind::Unusable : TokenAnswerKind::Refused, std::nullopt};
    }
    return {};
}

}  // namespace

TokenAnswer parseTokenResponse(const std::string& answer, std::int64_t now, IJWTValidate& decoder) {
    try {
        const json document = json::parse(answer);
        return readAnswer(document, now, decoder);
    } catch (const json::parse_error& e) {
        // The parser's own text quotes the input it stopped at, which may be part of a token.
        spdlog::error("Access token parse error: syntax error at byte {}", e.byte);
    } catch (const WrongType& wrong) {
        spdlog::error("Access token parse error: member \"{}\" has the wrong type", wrong.member);
    } catch (const std::exception&) {
        spdlog::error("Access token parse error: unreadable answer");
    }
    return {};
}

}  // namespace Brannor::Velk
