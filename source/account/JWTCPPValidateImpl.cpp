/*
 * Reads single claims out of a token by decoding it afresh on each call, so nothing is cached
 * between calls. An empty optional means the token or a claim was unusable, while an empty string
 * means the claim is absent; the user id is the exception and treats absence as no result.
 */
#include "account/JWTCPPValidateImpl.h"

#include "account/JwtDecode.h"

#include <spdlog/spdlog.h>

namespace Brannor::Velk {

namespace {

std::optional<nlohmann::json> payloadOf(const std::string& token) {
    std::string error;
    auto decoded = decodeJwt(token, error);
    if (!decoded) {
        spdlog::error("error: {}", error);
        return std::nullopt;
    }
    return std::move(decoded->payload);
}

// The claim's text; empty when missing; nothing (logged) when it is not a string.
std::optional<std::string> stringClaim(const nlohmann::json& payload, const char* name) {
    const auto claim = payload.find(name);
    if (claim == payload.end()) return std::string();
    if (!claim->is_string()) {
        spdlog::error("error: claim {} is not a string", name);
        return std::nullopt;
    }
    return claim->get<std::string>();
}

}  // namespace

std::optional<std::string> JWTCPPValidateImpl::getUserId(const std::string& token) {
    const auto payload = payloadOf(token);
    // Tested here because stringClaim turns a missing claim into empty text, which would pass for
    // a user id.
    if (!payload || !payload->contains("sub")) return std::nullopt;
    return stringClaim(*payload, "sub");
}

std::optional<std::string> JWTCPPValidateImpl::getUserName(const std::string& token) {
    const auto payload = payloadOf(token);
    if (!payload) return std::nullopt;
    const auto given = stringClaim(*payload, "given_name");
    if (!given) return std::nullopt;
    const auto family = stringClaim(*payload, "family_name");
    if (!family) return std::nullopt;
    std::string name = *given;
    // The blank goes in only between two names: "Ann" and "Lee" give "Ann Lee", a family name
    // alone gives "Lee".
    if (payload->contains("family_name")) {
        if (!name.empty()) name += ' ';
        name += *family;
    }
    return name;
}

std::optional<std::string> JWTCPPValidateImpl::getUserEmail(const std::string& token) {
    const auto payload = payloadOf(token);
    if (!payload) return std::nullopt;
    return stringClaim(*payload, "email");
}

}  // namespace Brannor::Velk
