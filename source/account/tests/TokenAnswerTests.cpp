/*
 * Tests the parts of the token logic that need no server: parsing the provider's answer, the list
 * of open sign-in sessions and the decision whether a refresh is due. Time is passed in as a
 * number or through a fixed clock, so limits are checked to the exact second. Tokens are built on
 * the spot with the claims a case needs, because the user's name and the refresh token's age are
 * both read from claims.
 */
#include "LogCapture.h"
#include "TempEnvironment.h"
#include "account/Base64Url.h"
#include "account/JWTCPPValidateImpl.h"
#include "account/OAuthController.h"
#include "account/OAuthSessions.h"
#include "account/TokenResponse.h"
#include "foundation/storage/InMemorySecureStorage.h"
#include "foundation/storage/StorageImpl.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace Brannor::Velk {
namespace {

constexpr std::int64_t kNow = 4102444800;  // 2100-01-01: beyond 32-bit seconds

// Builds a token of three dot-separated parts from the given claims. The header and the last part
// are the same for each token, so only the claims tell two tokens apart.
std::string jwt(const nlohmann::json& claims) {
    const auto part = [](const std::string& text) {
        return base64UrlEncode(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };
    return part(R"({"alg":"none"})") + "." + part(claims.dump()) + ".c2ln";
}

struct AnswerCase {
    const char* name;
    std::string answer;
    TokenAnswerKind kind;
    // Both times stay zero in rows that expect no tokens; the loop moves on before it would
    // compare them.
    std::int64_t issuedAt = 0;
    std::int64_t expiry = 0;
};

TEST(TokenAnswer, TimesKindsAndTypes) {
    const std::string id = jwt({{"sub", "u1"}, {"given_name", "Ada"}, {"family_name", "Tester"}, {"email", "a@b.c"}});
    // Extra members are appended after the ID token, so a non-empty extra has to begin with its
    // own comma.
    const auto answer = [&](const std::string& extra) {
        return R"({"access_token":"A","refresh_token":"R","id_token":")" + id + "\"" + extra + "}";
    };
    // Expiry is the issue time plus the lifetime: issued at kNow - 100 with 60 seconds gives kNow
    // - 40, which is accepted although it has passed. An issue time 86401 seconds off is replaced
    // by the current time. The largest 64-bit lifetime would overflow when added to kNow, so the
    // sum stops at the maximum. Refused is kept for errors such as invalid_grant; temporary server
    // errors and malformed answers are Unusable.
    const AnswerCase cases[] = {
        {"no issued_at counts from now", answer(R"(,"expires_in":3600)"), TokenAnswerKind::Tokens, kNow, kNow + 3600},
        {"issued_at counts from it", answer(R"(,"expires_in":60,"issued_at":)" + std::to_string(kNow - 100)),
         TokenAnswerKind::Tokens, kNow - 100, kNow - 40},
        {"issued_at in milliseconds is ignored",
         answer(R"(,"expires_in":60,"issued_at":)" + std::to_string(kNow * 1000)), TokenAnswerKind::Tokens, kNow,
         kNow + 60},
        {"issued_at over a day off is ignored", answer(R"(,"expires_in":60,"issued_at":)" + std::to_string(kNow - 86401)),
         TokenAnswerKind::Tokens, kNow, kNow + 60},
        {"64-bit lifetime", answer(R"(,"expires_in":5000000000)"), TokenAnswerKind::Tokens, kNow, kNow + 5000000000},
        {"fraction cut off", answer(R"(,"expires_in":3600.9)"), TokenAnswerKind::Tokens, kNow, kNow + 3600},
        {"huge lifetime saturates", answer(R"(,"expires_in":9223372036854775807)"), TokenAnswerKind::Tokens, kNow,
         std::numeric_limits<std::int64_t>::max()},
        {"lifetime as text", answer(R"(,"expires_in":"3600")"), TokenAnswerKind::Unusable},
        {"lifetime beyond 64 bits", answer(R"(,"expires_in":1e30)"), TokenAnswerKind::Unusable},
        {"token as number", R"({"access_token":1,"refresh_token":"R","expires_in":1})", TokenAnswerKind::Unusable},
        {"missing refresh token", R"({"access_token":"A","expires_in":1})", TokenAnswerKind::Unusable},
        {"invalid_grant", R"({"error":"invalid_grant","error_description":"revoked"})", TokenAnswerKind::Refused},
        {"error without description", R"({"error":"invalid_client"})", TokenAnswerKind::Refused},
        {"temporarily_unavailable", R"({"error":"temporarily_unavailable","error_description":"x"})",
         TokenAnswerKind::Unusable},
        {"server_error", R"({"error":"server_error"})", TokenAnswerKind::Unusable},
        {"not JSON", "<html>busy</html>", TokenAnswerKind::Unusable},
        {"array", "[]", TokenAnswerKind::Unusable},
    };
    JWTCPPValidateImpl decoder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TokenAnswer parsed = parseTokenResponse(c.answer, kNow, decoder);
        EXPECT_EQ(parsed.kind, c.kind);
        // Tokens are present exactly when the kind is Tokens. The check is fatal because the lines
        // after it rely on that.
        ASSERT_EQ(parsed.tokens.has_value(), c.kind == TokenAnswerKind::Tokens);
        if (!parsed.tokens) continue;
        EXPECT_EQ(parsed.tokens->issuedAtTime, c.issuedAt);
        EXPECT_EQ(parsed.tokens->expiryTime, c.expiry);
        EXPECT_EQ(parsed.tokens->accessToken, "A");
        EXPECT_EQ(parsed.tokens->refreshToken, "R");
        EXPECT_EQ(parsed.tokens->userDisplayName, "Ada Tester");
        EXPECT_EQ(parsed.tokens->userEmail, "a@b.c");
    }
    // The ID token may be missing, unlike the refresh token; the user's name is then simply empty.
    const auto withoutId = parseTokenResponse(R"({"access_token":"A","refresh_token":"R","expires_in":1})", kNow, decoder);
    ASSERT_TRUE(withoutId.tokens);
    EXPECT_EQ(withoutId.tokens->idToken, "");
    EXPECT_EQ(withoutId.tokens->userDisplayName, "");
}

TEST(TokenAnswer, LogLinesNeverQuoteTheAnswer) {
    Testing::LogCapture log;
    JWTCPPValidateImpl decoder;
    // The text breaks off inside the refresh token. The JSON library's own error message quotes
    // the last piece it read, so passing that message on would put the token in the log.
    parseTokenResponse(R"({"access_token":"SECRET-AT","refresh_token":"SECRET-RT)", kNow, decoder);
    // The message for a wrong type names the member and leaves out its value.
    parseTokenResponse(R"({"access_token":"SECRET-AT","refresh_token":7,"expires_in":1})", kNow, decoder);
    parseTokenResponse(R"({"error":"invalid_grant","error_description":"expired"})", kNow, decoder);
    EXPECT_TRUE(log.contains(spdlog::level::err, "Access token error: invalid_grant: expired"));
    EXPECT_TRUE(log.contains(spdlog::level::err, "Access token parse error: member \"refresh_token\" has the wrong type"));
    EXPECT_EQ(log.countContaining("Access token parse error"), 2u);
    EXPECT_FALSE(log.anyLineContains("SECRET")) << log.text();
}

TEST(OAuthSessionList, StateIsUsedOnceAndListIsBounded) {
    OAuthSessions sessions;
    // Sessions s0 to s10 are added at times 1000 to 1010. The eleventh pushes out s0, the oldest.
    for (int i = 0; i < 11; ++i) sessions.add(OAuthSession{"s" + std::to_string(i), "v", "c", "S256", {}, 0}, 1000 + i);
    EXPECT_EQ(sessions.size(), 10u);
    EXPECT_FALSE(sessions.take("s0", 1011)) << "beyond the ten newest";
    ASSERT_TRUE(sessions.take("s5", 1011));
    EXPECT_FALSE(sessions.take("s5", 1011)) << "used once";
    // s1 was added at 1001 and is still accepted at an age of 3599 seconds. At 3600, s2 is
    // refused, and so is s10 when the clock stands 3600 seconds before the time it was added.
    EXPECT_TRUE(sessions.take("s1", 1001 + 3599));
    EXPECT_FALSE(sessions.take("s2", 1002 + 3600)) << "an hour old";
    EXPECT_FALSE(sessions.take("s10", 1010 - 3600)) << "clock set back an hour";
}

class FixedClock final : public ITimestampProvider {
public:
    std::int64_t now() const override { return value; }
    std::int64_t value = kNow;
};

TEST(TokenRefreshSchedule, DueByAgeOfTheRefreshToken) {
    Testing::TempEnvironment environment;
    FixedClock clock;
    // Secrets are kept in memory here, so the test does not depend on a running Secret Service.
    StorageImpl storage(clock, "Qorvane", "", std::make_unique<InMemorySecureStorage>());
    ASSERT_FALSE(storage.init(Production).failed());
    EXPECT_FALSE(isTokenRefreshDue(storage, clock, 0)) << "no tokens";
    struct Case {
        // No value means a token without an issue time, for which a refresh is never due.
        std::optional<std::int64_t> age;
        std::uint64_t threshold;
        bool due;
    };
    // Thresholds below 300 seconds count as 300: with a threshold of 0, an age of 299 is not due
    // and 300 is. Above that the given threshold decides, and reaching it exactly is enough, as
    // with 301 and 301. A token issued five seconds in the future is not due.
    const Case cases[] = {{299, 0, false},   {300, 0, true},    {300, 300, true},  {300, 301, false},
                          {301, 301, true},  {-5, 0, false},    {std::nullopt, 0, false},
                          {86400, 86400, true}, {86399, 86400, false}, {1, UINT64_MAX, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.age.value_or(-1)) + " / " + std::to_string(c.threshold));
        nlohmann::json claims = {{"sub", "u"}};
        if (c.age) claims["iat"] = kNow - *c.age;
        OAuthTokens tokens;
        // The age comes from the issue time inside the refresh token itself; the other token
        // fields stay at their defaults and play no part.
        tokens.refreshToken = jwt(claims);
        // Each case overwrites the tokens of the one before, so a single storage object serves the
        // whole table.
        ASSERT_FALSE(storage.storeTokens(tokens).failed());
        EXPECT_EQ(isTokenRefreshDue(storage, clock, c.threshold), c.due);
    }
}

}  // namespace
}  // namespace Brannor::Velk
