#include "account/Base64Url.h"
#include "account/OAuthHelpers.h"
#include "foundation/VelkErrorCategory.h"

#include <algorithm>

namespace Brannor::Velk {

PkcePair createPkcePair(ICryptoProvider& crypto, ErrorCode& error) {
    error = {};
    // The length need not be secret, but comes from the CSPRNG too: a process-wide rand() is
    // neither seeded nor thread-safe.
    const auto random = secureRandom32();
    if (!random) {
        error = makeVelkCode(VelkGeneralFailure, "PKCE: no secure random source");
        return {};
    }
    const std::uint32_t r = *random % 32768u;
    const auto length = static_cast<std::int32_t>(static_cast<float>(r) / 32767.0f * 85.0f + 43.0f);

    PkcePair pair;
    pair.codeVerifier = generateRandomString(length);
    if (pair.codeVerifier.size() != static_cast<std::size_t>(length)) {
        error = makeVelkCode(VelkGeneralFailure, "PKCE: no secure random source");
        return {};
    }
    // The provider answers 32 zero bytes when it cannot hash; no real digest is all zeros.
    const Sha256Digest digest = crypto.sha256Digest(pair.codeVerifier);
    if (std::all_of(digest.begin(), digest.end(), [](std::uint8_t byte) { return byte == 0; })) {
        error = makeVelkCode(VelkGeneralFailure, "PKCE: SHA-256 of the code verifier failed");
        return {};
    }
    pair.codeChallenge = base64UrlEncode(digest.data(), digest.size());
    pair.codeChallengeMethod = "S256";
    return pair;
}

}  // namespace Brannor::Velk
