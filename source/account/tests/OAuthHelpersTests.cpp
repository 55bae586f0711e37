/*
 * Covers the pure helpers of the browser sign-in: random strings, PKCE pairs, the authorization
 * URL and the parameters read back from a redirect. PKCE challenges are compared with an encoder
 * written here on top of OpenSSL's SHA256, so an encoding mistake in the tested code cannot hide
 * in the expected value. The URL and redirect tests compare exact text, which makes parameter
 * order, separators and missing decoding part of what is fixed.
 */
#include "account/OAuthHelpers.h"
#include "foundation/crypto/OpenSslCryptoProvider.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <set>

namespace Brannor::Velk {
namespace {

bool onlyAlphabet(const std::string& text) {
    return text.find_first_not_of(kRandomAlphabet) == std::string::npos;
}

// Independent of the code under test: a straightforward encoder of RFC 4648 section 5.
std::string referenceChallenge(const std::string& verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    // Bits are collected until six are there for a character. At most 12 are pending at a time, so
    // older bits shifted out at the top of the unsigned value do no harm.
    for (unsigned char byte : digest) {
        bits = (bits << 8) | byte;
        count += 8;
        while (count >= 6) {
            out += alphabet[(bits >> (count - 6)) & 63];
            count -= 6;
        }
    }
    // A digest of 32 bytes has 256 bits: 42 characters take 252, and the last 4 are moved up by 2
    // to form the 43rd. No '=' padding follows, hence the challenge length of 43 checked below.
    if (count > 0) out += alphabet[(bits << (6 - count)) & 63];
    return out;
}

TEST(OAuthRandom, StringsHaveTheLengthAndAlphabetAskedFor) {
    EXPECT_EQ(generateRandomString(0), "");
    EXPECT_EQ(generateRandomString(-5), "");
    const auto text = generateRandomString(16);
    EXPECT_EQ(text.size(), 16u);
    EXPECT_TRUE(onlyAlphabet(text));
    // 4000 draws cover all 62 characters; a fixed or biased source would not.
    const auto many = generateRandomString(4000);
    // With uniform draws the chance that a given character is missing is (61/62)^4000, below
    // 10^-27, so this does not fail by bad luck.
    EXPECT_EQ(std::set<char>(many.begin(), many.end()).size(), 62u);
    EXPECT_NE(generateRandomString(32), generateRandomString(32));
}

TEST(Pkce, ThousandPairsMeetTheRules) {
    auto& crypto = getCryptoProvider();
    ASSERT_FALSE(crypto.init().failed());
    std::set<std::size_t> lengths;
    std::set<std::string> verifiers;
    for (int i = 0; i < 1000; ++i) {
        ErrorCode error;
        const PkcePair pair = createPkcePair(crypto, error);
        ASSERT_FALSE(error.failed()) << error.message;
        ASSERT_GE(pair.codeVerifier.size(), 43u);
        ASSERT_LE(pair.codeVerifier.size(), 128u);
        ASSERT_TRUE(onlyAlphabet(pair.codeVerifier)) << pair.codeVerifier;
        ASSERT_EQ(pair.codeChallenge.size(), 43u);
        ASSERT_EQ(pair.codeChallenge, referenceChallenge(pair.codeVerifier));
        ASSERT_EQ(pair.codeChallengeMethod, "S256");
        lengths.insert(pair.codeVerifier.size());
        verifiers.insert(pair.codeVerifier);
    }
    EXPECT_EQ(verifiers.size(), 1000u);
    // The range from 43 to 128 holds 86 lengths, so a thousand draws have ample room to show more
    // than 20 of them.
    EXPECT_GT(lengths.size(), 20u);  // the length varies over the range
}

TEST(Pkce, FailedDigestIsReportedAndLeavesNoHalfPair) {
    OpenSslCryptoProvider uninitialised;  // hashes to zeros
    ErrorCode error;
    const PkcePair pair = createPkcePair(uninitialised, error);
    EXPECT_EQ(error.value, 1);
    EXPECT_EQ(error.message, "PKCE: SHA-256 of the code verifier failed");
    EXPECT_EQ(pair.codeVerifier, "");
    EXPECT_EQ(pair.codeChallenge, "");
    EXPECT_EQ(pair.codeChallengeMethod, "");

    auto& crypto = getCryptoProvider();
    ASSERT_FALSE(crypto.init().failed());
    // The error object still holds the failure from above; a successful call has to reset it.
    createPkcePair(crypto, error);
    EXPECT_FALSE(error.failed());
}

TEST(AuthorizeUrl, ParametersInFixedOrderWithEmptyOnesLeftOut) {
    AuthorizationRequest full{"brannor-qorvane", "code", "S1", "email+profile", "net-brannor-qorvane://login",
                              "CH", "S256"};
    EXPECT_EQ(buildAuthorizeUrl("https://id/authorize", full),
              "https://id/authorize?client_id=brannor-qorvane&response_type=code&state=S1&scope=email+profile&"
              "code_challenge=CH&code_challenge_method=S256&redirect_uri=net-brannor-qorvane://login");

    auto noScope = full;
    noScope.scope.clear();
    EXPECT_EQ(buildAuthorizeQuery(noScope).find("scope="), std::string::npos);

    // The challenge "CH" is still set, but without its method both PKCE parameters are left out:
    // they are sent as a pair or not at all.
    auto halfPkce = full;
    halfPkce.codeChallengeMethod.clear();
    EXPECT_EQ(buildAuthorizeQuery(halfPkce),
              "?client_id=brannor-qorvane&response_type=code&state=S1&scope=email+profile&"
              "redirect_uri=net-brannor-qorvane://login");

    auto noRedirect = full;
    noRedirect.redirectUri.clear();
    // Each earlier parameter brings its own trailing '&' and redirect_uri, the last one, has none.
    // Without it the query therefore ends in '&'.
    EXPECT_EQ(buildAuthorizeQuery(noRedirect).back(), '&');

    // With no parameters at all, not even the '?' is appended.
    EXPECT_EQ(buildAuthorizeUrl("https://id/authorize", AuthorizationRequest{}), "https://id/authorize");
}

TEST(RedirectParameters, ReadLikeTheQueryPatternWithoutDecoding) {
    // The expected values stand in the order state, code, error, error description, API token. A
    // repeated name takes its last value, and a value runs to the next '&', so it may contain '=',
    // '?', '/' and '#'. A name is just the run of word characters directly before '=': "x:state=2"
    // sets state. Pieces without a name or without '=' are ignored.
    const struct {
        std::string text;
        RedirectParameters expected;
    } cases[] = {
        {"login?code=1&state=S&code=2", {"S", "2", "", "", ""}},
        {"net-brannor-qorvane://login?code=a%2Fb&state=x+y", {"x+y", "a%2Fb", "", "", ""}},
        {"login?error=access_denied&error_description=User%20cancelled", {"", "", "access_denied", "User%20cancelled", ""}},
        {"no parameters here", {}},
        {"state=&code=C", {"", "C", "", "", ""}},
        {"?api_token=T=with=equals&code=c?/#", {"", "c?/#", "", "", "T=with=equals"}},
        {"=orphan&&code=&state", {"", "", "", "", ""}},
        {"a b=1&x:state=2", {"2", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        const auto got = parseRedirectParameters(c.text);
        EXPECT_EQ(got.state, c.expected.state) << c.text;
        EXPECT_EQ(got.code, c.expected.code) << c.text;
        EXPECT_EQ(got.error, c.expected.error) << c.text;
        EXPECT_EQ(got.errorDescription, c.expected.errorDescription) << c.text;
        EXPECT_EQ(got.apiToken, c.expected.apiToken) << c.text;
    }
    // The space ends the name, so "a b=1" yields b and not "a b".
    EXPECT_EQ(parseQueryParameters("a b=1"), (QueryParameterMap{{"b", "1"}}));
}

TEST(RedirectParameters, HugeRedirectTextsAreHandled) {
    // A redirect arrives from any local process; a recursive matcher would overflow the stack here.
    const std::string value(2'000'000, 'x');
    const std::string key(1'000'000, 'k');
    const auto got = parseQueryParameters("code=" + value + "&" + key + "=1");
    EXPECT_EQ(got.at("code").size(), value.size());
    EXPECT_EQ(got.at(key), "1");
}

}  // namespace
}  // namespace Brannor::Velk
