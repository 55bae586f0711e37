/*
 * Builds tokens in memory and checks how names, e-mail addresses, subjects and date claims are
 * read from them. Two helpers assemble the three dot-separated parts, so a case can be written as
 * plain JSON. The same fixed third part goes with many different payloads, so the readers judge
 * structure and claims, not a matching signature. The tests tell apart an absent claim, a claim of
 * the wrong type and a token that cannot be decoded, and they search the captured log for token
 * content.
 */
#include "LogCapture.h"
#include "account/Base64Url.h"
#include "account/JWTCPPValidateImpl.h"
#include "account/JwtDecode.h"
#include "account/TokenClaims.h"

#include <gtest/gtest.h>

namespace Brannor::Velk {
namespace {

using Testing::LogCapture;

// The encoded text carries no fill: 14 bytes of JSON become 19 characters, not 20. The cases below
// that append "=" by hand rely on this.
std::string part(const std::string& text) {
    return base64UrlEncode(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string token(const std::string& payloadJson, const std::string& headerJson = R"({"alg":"RS256","typ":"JWT"})") {
    return part(headerJson) + "." + part(payloadJson) + ".c2lnbmF0dXJl";
}

// An absent name or e-mail reads as an empty string and an absent subject as no value, while a
// wrong JSON type gives no value for any of the three. The two names are joined by a space when
// both hold text, so an empty given name leaves no leading space.
TEST(TokenClaims, ReadsNamesEmailAndSubject) {
    JWTCPPValidateImpl decoder;
    const struct {
        std::string payload;
        std::optional<std::string> name, email, sub;
    } cases[] = {
        {R"({"given_name":"Ada","family_name":"Lovelace","email":"ada@example.org","sub":"u-1"})", "Ada Lovelace",
         "ada@example.org", "u-1"},
        {R"({"family_name":"Lovelace"})", "Lovelace", "", std::nullopt},
        {R"({"given_name":"Ada"})", "Ada", "", std::nullopt},
        {R"({"given_name":"","family_name":"Lovelace"})", "Lovelace", "", std::nullopt},
        {R"({})", "", "", std::nullopt},
        {R"({"given_name":42,"email":"e@x"})", std::nullopt, "e@x", std::nullopt},
        {R"({"email":["e"],"sub":7})", "", std::nullopt, std::nullopt},
        {R"({"given_name":"Zo\u00eb","sub":"\u00fc"})", "Zo\xc3\xab", "", "\xc3\xbc"},
    };
    for (const auto& c : cases) {
        const auto jwt = token(c.payload);
        EXPECT_EQ(decoder.getUserName(jwt), c.name) << c.payload;
        EXPECT_EQ(decoder.getUserEmail(jwt), c.email) << c.payload;
        EXPECT_EQ(decoder.getUserId(jwt), c.sub) << c.payload;
        // Well-formedness concerns the token's structure, so the rows with mistyped claims pass
        // here too.
        EXPECT_TRUE(isRefreshTokenWellFormed(jwt)) << c.payload;
    }

    // The identity is more lenient than the single getters: the mistyped name that gives no value
    // above becomes an empty string here. Missing claims do not make it fail, an undecodable token
    // does.
    const auto identity = readUserIdentity(decoder, token(R"({"given_name":1,"email":"e@x"})"));
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->name, "");
    EXPECT_EQ(identity->email, "e@x");
    EXPECT_TRUE(readUserIdentity(decoder, token("{}")));
    EXPECT_FALSE(readUserIdentity(decoder, "not a token"));
}

TEST(TokenClaims, MissingSubjectIsNotAnError) {
    LogCapture log(spdlog::level::info);
    JWTCPPValidateImpl decoder;
    EXPECT_FALSE(decoder.getUserId(token(R"({"email":"e@x"})")));
    // Must be checked before the next call, because both calls write to the same capture: the
    // absent claim logs nothing, the mistyped one logs an error.
    EXPECT_EQ(log.text(), "");
    EXPECT_FALSE(decoder.getUserName(token(R"({"given_name":false})")));
    EXPECT_TRUE(log.anyLineContains("error|error: ")) << log.text();
}

// The value must be a JSON integer that fits a signed 64-bit number: 9223372036854775807 is read,
// one more is refused. 1700000000.0 is refused although it is whole, since it is written as a
// floating-point number.
TEST(TokenClaims, DateClaimsAreIntegersOnly) {
    const struct {
        std::string payload;
        std::optional<std::int64_t> iat;
    } cases[] = {
        {R"({"iat":1700000000})", 1700000000},
        {R"({"iat":-5})", -5},
        {R"({"iat":0})", 0},
        {R"({"iat":9223372036854775807})", INT64_MAX},
        {R"({"iat":9223372036854775808})", std::nullopt},
        {R"({"iat":18446744073709551616})", std::nullopt},
        {R"({"iat":1700000000.5})", std::nullopt},
        {R"({"iat":1700000000.0})", std::nullopt},
        {R"({"iat":"1700000000"})", std::nullopt},
        {R"({"iat":null})", std::nullopt},
        {R"({"exp":1})", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(readDateClaim(token(c.payload), "iat"), c.iat) << c.payload;
}

TEST(TokenClaims, DamagedTokensGiveNothingAndNeverEchoTheirContent) {
    const std::string secret = "SECRETMARK";
    const std::string goodHeader = part(R"({"alg":"none"})");
    const std::string goodPayload = part(R"({"sub":"SECRETMARK"})");
    // The brackets balance, so depth is the point: a parser that recursed once per level could
    // exhaust the stack instead of reporting an error.
    std::string deep(20000, '[');
    deep += std::string(20000, ']');
    // For the impossible length, the 20-byte payload encodes to 27 characters; (5 - 27 % 4) % 4 =
    // 2 added letters make 29. That is one more than a multiple of four, and a single leftover
    // character holds 6 bits, too few for a byte.
    const std::string damaged[] = {
        "",
        "SECRETMARK",
        goodHeader + "." + goodPayload,                       // two parts
        goodHeader + "." + goodPayload + ".sig.extra",         // four parts
        "." + goodPayload + ".sig",                           // empty header
        goodHeader + "..sig",                                 // empty payload
        goodHeader + "." + goodPayload + "*SECRETMARK.sig",   // not base64url
        goodHeader + "." + goodPayload + ".s+g/",             // standard alphabet in the signature
        goodHeader + "." + goodPayload + std::string((4 + 1 - goodPayload.size() % 4) % 4, 'A') + ".sig",  // impossible length
        goodHeader + "==." + goodPayload + ".sig",            // fill that does not complete a group
        goodHeader + "." + part("SECRETMARK not json") + ".",
        goodHeader + "." + part(R"(["SECRETMARK"])") + ".",   // payload not an object
        part("[1]") + "." + goodPayload + ".",                // header not an object
        goodHeader + "." + part("{\"sub\":\"\xff\xfeSECRETMARK\"}") + ".",  // invalid UTF-8
        goodHeader + "." + std::string("\xc3\xa9\x80\xff") + ".",          // bytes >= 0x80
        goodHeader + "." + part(deep) + ".",
        goodHeader + "." + goodPayload + "." + std::string(70000, 'A'),     // too long
    };
    LogCapture log(spdlog::level::info);
    JWTCPPValidateImpl decoder;
    for (const auto& jwt : damaged) {
        SCOPED_TRACE(jwt.substr(0, 80));
        // Declared inside the loop so that a message left by the previous token cannot satisfy the
        // check for a non-empty error.
        std::string error;
        EXPECT_FALSE(decodeJwt(jwt, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find(secret), std::string::npos);
        EXPECT_FALSE(decoder.getUserId(jwt));
        EXPECT_FALSE(decoder.getUserName(jwt));
        EXPECT_FALSE(decoder.getUserEmail(jwt));
        EXPECT_FALSE(isRefreshTokenWellFormed(jwt));
        EXPECT_FALSE(readDateClaim(jwt, "iat"));
        EXPECT_FALSE(readUserIdentity(decoder, jwt));
    }
    EXPECT_EQ(log.text().find(secret), std::string::npos);
    // The encoded payload must stay out as well, since anyone can turn it back into the plain
    // text.
    EXPECT_EQ(log.text().find(goodPayload), std::string::npos);

    // Unsigned tokens and padded parts are read.
    EXPECT_TRUE(isRefreshTokenWellFormed(goodHeader + "." + goodPayload + "."));
    // The 12-byte payload fills 16 characters, four whole groups, so "==" is surplus and the token
    // is refused. The 14-byte payload on the next line gives 19 characters, and one "=" completes
    // the group of 20.
    EXPECT_EQ(decoder.getUserId(goodHeader + "." + part(R"({"sub":"ab"})") + "==."), std::nullopt);
    EXPECT_EQ(decoder.getUserId(goodHeader + "." + part(R"({"sub":"abcd"})") + "=.x"), std::string("abcd"));
}

}  // namespace
}  // namespace Brannor::Velk
