#pragma once

#include "foundation/ErrorCode.h"
#include "foundation/crypto/ICryptoProvider.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Brannor::Velk {

struct AuthorizationRequest {
    std::string clientId;             // "client_id"
    std::string responseType;         // "response_type"
    std::string state;                // "state"
    std::string scope;                // "scope", already joined with "+"
    std::string redirectUri;          // "redirect_uri"
    std::string codeChallenge;        // "code_challenge"
    std::string codeChallengeMethod;  // "code_challenge_method"
};

struct PkcePair {
    std::string codeVerifier;
    std::string codeChallenge;
    std::string codeChallengeMethod;
};

struct RedirectParameters {
    std::string state;             // "state"
    std::string code;              // "code"
    std::string error;             // "error"
    std::string errorDescription;  // "error_description"
    std::string apiToken;          // "api_token"
};

// Ordered by key, one value per key.
using QueryParameterMap = std::map<std::string, std::string>;

inline constexpr std::string_view kRandomAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// A uniformly distributed 32-bit value from the system's CSPRNG; nothing when it is unavailable.
std::optional<std::uint32_t> secureRandom32();

// length characters of the 62-character alphabet from the CSPRNG, without modulo bias;
// 0 or less gives an empty text.
std::string generateRandomString(std::int32_t length);

// A verifier of 43 to 128 characters and its S256 challenge. When the random source or the digest
// fails, error says which and the pair is empty (a sign-in must then not start).
PkcePair createPkcePair(ICryptoProvider& crypto, ErrorCode& error);

// "?client_id=..&response_type=..&state=..&scope=..&code_challenge=..&code_challenge_method=..&redirect_uri=.."
// with empty parameters left out (both PKCE parameters when either is empty); values unencoded.
std::string buildAuthorizeQuery(const AuthorizationRequest& request);
std::string buildAuthorizeUrl(const std::string& baseUrl, const AuthorizationRequest& request);

// Every "key=value" of the text where key is one or more of [A-Za-z0-9_+%] and value runs to the
// next "&"; the last occurrence of a key wins; nothing is decoded.
QueryParameterMap parseQueryParameters(std::string_view text);
RedirectParameters parseRedirectParameters(std::string_view text);

}  // namespace Brannor::Velk
