#include "account/Base64Url.h"
#include "account/OAuthHelpers.h"

namespace Brannor::Velk {

PkcePair createPkcePair(ICryptoProvider& crypto) {
    // The length need not be secret, but comes from the CSPRNG too: a process-wide rand() is
    // neither seeded nor thread-safe.
    const std::uint32_t r = secureRandom32().value_or(0) % 32768u;
    const auto length = static_cast<std::int32_t>(static_cast<float>(r) / 32767.0f * 85.0f + 43.0f);

    PkcePair pair;
    pair.codeVerifier = generateRandomString(length);
    const Sha256Digest digest = crypto.sha256Digest(pair.codeVerifier);
    pair.codeChallenge = base64UrlEncode(digest.data(), digest.size());
    pair.codeChallengeMethod = "S256";
    return pair;
}

}  // namespace Brannor::Velk
