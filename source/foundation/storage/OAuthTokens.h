#pragma once

#include <cstdint>
#include <string>

namespace Brannor::Velk {

// The signed-in user's tokens. accessToken and expiryTime live in memory only: a record loaded
// from disk has them empty and 0.
struct OAuthTokens {
    std::string accessToken;
    std::string refreshToken;
    std::string userDisplayName;
    std::string userEmail;
    std::int64_t issuedAtTime = 0;
    std::int64_t expiryTime = 0;
    std::string idToken;

    friend bool operator==(const OAuthTokens&, const OAuthTokens&) = default;
};

// Who was signed in when the sign-in expired, and until when.
struct TokenExpiryInfo {
    std::string userID;
    std::int64_t expiryTime = 0;

    friend bool operator==(const TokenExpiryInfo&, const TokenExpiryInfo&) = default;
};

// The suffix of an environment's data folder and credential target: 0 (development) "_dev",
// 1 (staging) "_staging", anything else (2, production) nothing.
inline std::string environmentSuffix(int environmentType) {
    switch (environmentType) {
        case 0: return "_dev";
        case 1: return "_staging";
        default: return {};
    }
}

}  // namespace Brannor::Velk
