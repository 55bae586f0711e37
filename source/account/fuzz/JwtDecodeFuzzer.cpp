// libFuzzer target for the token decoder and the claim readers: whatever the bytes, nothing may
// crash, leak or throw. Built by scripts/fuzz-jwt with clang only.

#include "account/Base64Url.h"
#include "account/JWTCPPValidateImpl.h"
#include "account/JwtDecode.h"
#include "account/OAuthHelpers.h"
#include "account/TokenClaims.h"

#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    spdlog::set_level(spdlog::level::off);
    return 0;
}

namespace {

// Inputs that begin with '{' are taken as the payload's JSON, so that the fuzzer reaches the JSON
// parser and the claim readers without first having to find valid base64url.
std::string tokenOf(const std::uint8_t* data, std::size_t size) {
    if (size > 0 && data[0] == '{') {
        static const std::string header = Brannor::Velk::base64UrlEncode(
            reinterpret_cast<const std::uint8_t*>(R"({"alg":"none"})"), 14);
        return header + "." + Brannor::Velk::base64UrlEncode(data, size) + ".";
    }
    return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string token = tokenOf(data, size);
    std::string error;
    if (const auto decoded = Brannor::Velk::decodeJwt(token, error)) {
        if (!decoded->payload.is_object() || !decoded->header.is_object()) __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();
    }
    Brannor::Velk::JWTCPPValidateImpl decoder;
    (void)decoder.getUserId(token);
    (void)Brannor::Velk::readUserIdentity(decoder, token);
    (void)Brannor::Velk::isRefreshTokenWellFormed(token);
    (void)Brannor::Velk::readDateClaim(token, "iat");
    (void)Brannor::Velk::readDateClaim(token, "exp");
    (void)Brannor::Velk::parseRedirectParameters(token);
    return 0;
}
