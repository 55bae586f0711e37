#include "LogCapture.h"
#include "OAuthTestSupport.h"
#include "account/TokenClaims.h"
#include "account/TokenRevocation.h"
#include "foundation/VelkErrorCategory.h"

#include <netinet/in.h>
#include <sys/socket.h>

namespace Brannor::Velk {
namespace {

using Testing::OAuthTest;
using Testing::StandinFault;

// A loopback port on which nobody listens.
int closedPort() {
    // Port 0 in the zeroed address lets the system choose a free port. getsockname reads it back,
    // and closing the socket leaves the port without a listener, so connecting to it is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

TEST_F(OAuthTest, ExpiredAccessTokenIsRefreshedAndRotated) {
    const OAuthTokens first = signIn();
    // Plants an expiry record after the sign-in, so that its absence further down shows that the
    // refresh cleared it.
    ASSERT_TRUE(storage->storeTokenExpiryInfo({"someone", 5}).failed() == false);
    EXPECT_TRUE(controller->hasValidAccessToken());
    EXPECT_EQ(tokenRequests(), 1u) << "a valid access token needs no request";

    // An hour makes the access token stale, so the next check has to spend the refresh token on a
    // second request.
    clock.offset += 3600;
    EXPECT_TRUE(controller->hasValidAccessToken());
    const auto requests = standin().requestsTo("/oidc/token");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].body.rfind("grant_type=refresh_token&client_id=brannor-qorvane&refresh_token=", 0), 0u);
    const auto renewed = storage->loadTokens();
    ASSERT_TRUE(renewed);
    EXPECT_NE(renewed->refreshToken, first.refreshToken);
    EXPECT_NE(renewed->accessToken, first.accessToken);
    EXPECT_FALSE(storage->loadTokenExpiryInfo()) << "cleared by new tokens";

    // A restart: the access token and its expiry are not kept, so the first check refreshes.
    StorageImpl restarted(clock, "Qorvane", "-oauth-test-" + std::to_string(::getpid()));
    ASSERT_FALSE(restarted.init(Production).failed());
    // It shares the transfer and the configuration but reads through its own storage, opened under
    // the same names. Only what was really persisted is there for it to find.
    OAuthController afterRestart(restarted, *transfer, getCryptoProvider(), launcher, clock, decoder, *configuration);
    EXPECT_TRUE(afterRestart.hasValidAccessToken());
    EXPECT_EQ(tokenRequests(), 3u);
}

TEST_F(OAuthTest, BackgroundRefreshSignalsFromItsWorker) {
    signIn();
    // Takes the change reported by the sign-in, so that the true further down belongs to the
    // refresh.
    controller->takeTokensChanged();
    EXPECT_TRUE(controller->isAsyncTokenRefreshDone()) << "nothing pending";
    controller->refreshTokensAsync(false);
    EXPECT_TRUE(controller->isAsyncTokenRefreshDone()) << "a fresh refresh token is not due";
    clock.offset += 3600;

    // The delay of 1.5 s keeps the worker busy while the next checks look at the pending state.
    standin().addFault(StandinFault{.path = "/oidc/token", .method = "POST", .delayMs = 1500, .times = 1});
    controller->refreshTokensAsync(true);
    EXPECT_FALSE(controller->isAsyncTokenRefreshDone()) << "returns at once while the worker waits";
    controller->refreshTokensAsync(true);  // not queued
    EXPECT_EQ(wakeup.raises(), 0u);
    // The loop is woken as the refresh ends, and then finds it done.
    EXPECT_EQ(wakeup.waitForRaises(1).size(), 1u);
    EXPECT_TRUE(controller->isAsyncTokenRefreshDone());
    EXPECT_EQ(wakeup.raises(), 1u) << "one refresh, one raise";
    // The sign-in and one refresh make two: the second call came while the first was pending and
    // started nothing.
    EXPECT_EQ(tokenRequests(), 2u);
    EXPECT_TRUE(controller->takeTokensChanged());
    std::lock_guard lock(mutex);
    // One entry comes from the sign-in and one from the refresh; the second must not carry the
    // test thread's ID.
    ASSERT_EQ(tokensChangedThreads.size(), 2u);
    EXPECT_NE(tokensChangedThreads[1], std::this_thread::get_id());
}

TEST_F(OAuthTest, ShutdownWaitsForTheRefreshWorkerAndStartsNoMore) {
    signIn();
    clock.offset += 3600;
    standin().addFault(StandinFault{.path = "/oidc/token", .method = "POST", .delayMs = 1500, .times = 1});
    controller->refreshTokensAsync(true);
    // Called while the worker still waits for the delayed answer. It has to block until that ends,
    // or the refresh would show as pending on the next line.
    controller->shutdown();
    EXPECT_TRUE(controller->isAsyncTokenRefreshDone());
    EXPECT_EQ(tokenRequests(), 2u);
    // After shutdown this call does nothing, so the request count stays at 2.
    controller->refreshTokensAsync(true);
    EXPECT_TRUE(controller->isAsyncTokenRefreshDone());
    EXPECT_EQ(tokenRequests(), 2u);
}

TEST_F(OAuthTest, RefusedRefreshSignsOutAndRecordsTheExpiry) {
    const OAuthTokens tokens = signIn();
    // The provider no longer knows the refresh token.
    const HttpPostResult revoked = revokeToken(*configuration, *transfer, tokens.refreshToken);
    ASSERT_FALSE(revoked.error.failed());
    clock.offset += 3600;
    Testing::LogCapture log;
    EXPECT_FALSE(controller->hasValidAccessToken());
    EXPECT_TRUE(log.contains(spdlog::level::err, "Access token error: invalid_grant: refresh token revoked"));
    EXPECT_TRUE(log.contains(spdlog::level::info, "Refresh access token failed, login required."));
    EXPECT_FALSE(storage->loadTokens());
    // Looks into the secret store itself as well, since loadTokens returning nothing would not
    // prove that the secret was deleted.
    std::optional<std::string> secret;
    (void)storage->getSecret(storage->credentialTarget(), secret);
    EXPECT_FALSE(secret);
    const auto expiry = storage->loadTokenExpiryInfo();
    ASSERT_TRUE(expiry);
    EXPECT_EQ(expiry->userID, "standin-user-0001");
    // The recorded time is the refresh token's own "exp", not the moment of the refusal.
    EXPECT_EQ(expiry->expiryTime, readDateClaim(tokens.refreshToken, "exp").value());

    // A refresh token past its "exp" on the provider's clock is refused the same way.
    const OAuthTokens again = signIn();
    // The provider's clock jumps 31 days while the controller's moves one more hour. The refusal
    // logged below is thus the provider's answer.
    standin().advanceClock(31 * 86400);
    clock.offset += 3600;
    EXPECT_FALSE(controller->hasValidAccessToken());
    EXPECT_TRUE(log.contains(spdlog::level::err, "Access token error: invalid_grant: refresh token expired"));
    EXPECT_FALSE(storage->loadTokens());
    EXPECT_EQ(storage->loadTokenExpiryInfo()->expiryTime, readDateClaim(again.refreshToken, "exp").value());
}

TEST_F(OAuthTest, TransientRefreshFailuresKeepTheSignIn) {
    const OAuthTokens tokens = signIn();
    clock.offset += 3600;
    struct Case {
        const char* name;
        std::optional<StandinFault> fault;
        bool refusedPort = false;
        bool noInternetMarker = false;
    };
    // Neither the status nor the error name decides alone. "invalid_grant" signs out in the test
    // above, but inside a 500 answer it counts as a server failure; a 400 answer with
    // "server_error" keeps the sign-in too.
    const Case cases[] = {
        {"connection refused", std::nullopt, true},
        {"500 with HTML", StandinFault{.path = "/oidc/token", .method = "POST", .status = 500, .body = "<html><body>down</body></html>", .contentType = "text/html"}},
        {"503 temporarily_unavailable",
         StandinFault{.path = "/oidc/token", .method = "POST", .status = 503, .body = R"({"error":"temporarily_unavailable","error_description":"later"})"}},
        {"500 with a refusal in JSON",
         StandinFault{.path = "/oidc/token", .method = "POST", .status = 500, .body = R"({"error":"invalid_grant","error_description":"db down"})"}},
        {"server_error", StandinFault{.path = "/oidc/token", .method = "POST", .status = 400, .body = R"({"error":"server_error"})"}},
        {"stall past the limit", StandinFault{.path = "/oidc/token", .method = "POST", .delayMs = 20000, .times = 1}},
        {"dropped connection", StandinFault{.path = "/oidc/token", .method = "POST", .drop = true, .times = 1}},
        {"nointernet marker", std::nullopt, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's fault, which could otherwise answer this case's request.
        standin().clearFaults();
        if (c.fault) standin().addFault(*c.fault);
        // An empty string brings back the source's own endpoint, so the closed port applies to its
        // one case.
        configuration->tokenEndpoint = c.refusedPort ? "https://127.0.0.1:" + std::to_string(closedPort()) + "/oidc/token" : "";
        if (c.noInternetMarker) Testing::writeFile(markerPath("nointernet"), "");
        EXPECT_FALSE(controller->hasValidAccessToken());
        // Runs in all cases and does nothing where no marker was written. After the marker case it
        // matters, because the last check of the test needs the connection back.
        std::remove(markerPath("nointernet").c_str());
        const auto kept = storage->loadTokens();
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->refreshToken, tokens.refreshToken);
        // An expiry record would mean that the sign-in had ended, so a passing failure must not
        // leave one.
        EXPECT_FALSE(storage->loadTokenExpiryInfo());
    }
    standin().clearFaults();
    configuration->tokenEndpoint.clear();
    // The successful refresh shows that the failed attempts neither used up nor damaged the stored
    // token.
    EXPECT_TRUE(controller->hasValidAccessToken()) << "the kept refresh token still works";
}

TEST_F(OAuthTest, MarkersForceRefreshAndSignOut) {
    signIn();
    // The marker is an empty file: its presence is what counts, not its content.
    Testing::writeFile(markerPath("invalidaccesstoken"), "");
    EXPECT_TRUE(controller->hasValidAccessToken());
    EXPECT_EQ(tokenRequests(), 2u) << "a valid access token is refreshed anyway";
    // The clock has not moved, so it is this marker that makes the check fail. The outcome matches
    // a refusal by the provider: tokens gone, expiry recorded.
    Testing::writeFile(markerPath("invalidrefreshtoken"), "");
    EXPECT_FALSE(controller->hasValidAccessToken());
    EXPECT_FALSE(storage->loadTokens());
    EXPECT_TRUE(storage->loadTokenExpiryInfo());
}

TEST_F(OAuthTest, SignOutEndsTheSessionAndRevokesTheRefreshToken) {
    const OAuthTokens tokens = signIn();
    EXPECT_FALSE(controller->requestLogout(tokens.idToken, tokens.accessToken).failed());
    // Ending the session and revoking the refresh token are two requests to two endpoints, and the
    // logout carries just the ID and access tokens. Both calls are needed for the full sign-out
    // checked below.
    const HttpPostResult revoked = revokeToken(*configuration, *transfer, tokens.refreshToken);
    EXPECT_FALSE(revoked.error.failed());

    const auto provider = identity();
    ASSERT_EQ(provider["endSessions"].size(), 1u);
    EXPECT_EQ(provider["endSessions"][0]["idTokenHint"], tokens.idToken);
    EXPECT_EQ(provider["endSessions"][0]["authorization"], "Bearer " + tokens.accessToken);
    const auto logout = standin().requestsTo("/oidc/logout");
    ASSERT_EQ(logout.size(), 1u);
    EXPECT_EQ(logout[0].query, "id_token_hint=" + tokens.idToken);
    ASSERT_EQ(provider["revocations"].size(), 1u);
    EXPECT_EQ(provider["revocations"][0], tokens.refreshToken);
    EXPECT_EQ(standin().requestsTo("/oidc/revoke")[0].body, "token=" + tokens.refreshToken + "&client_id=brannor-qorvane");
    // Entry 0 is the refresh token from signIn, the first one issued in this test.
    EXPECT_TRUE(provider["refreshTokens"][0]["revoked"].get<bool>());

    // An empty hint is sent as the bare name; a configuration never obtained sends nothing.
    EXPECT_FALSE(controller->requestLogout("", "x").failed());
    EXPECT_EQ(standin().requestsTo("/oidc/logout")[1].query, "id_token_hint");
    configuration->invalid = true;
    const ErrorCode unavailable = controller->requestLogout(tokens.idToken, tokens.accessToken);
    EXPECT_EQ(unavailable.value, VelkHttpFailure);
    // Still the two requests from before: the invalid configuration is noticed before anything is
    // sent.
    EXPECT_EQ(standin().requestsTo("/oidc/logout").size(), 2u);
}

TEST_F(OAuthTest, NoLogLineHoldsATokenOrCode) {
    // Created before signIn so that the code exchange is captured too.
    Testing::LogCapture log;  // at trace level: the transfer's request trace is on
    const OAuthTokens tokens = signIn();
    clock.offset += 3600;
    ASSERT_TRUE(controller->hasValidAccessToken());
    const auto renewed = storage->loadTokens().value();
    controller->requestLogout(renewed.idToken, renewed.accessToken);
    revokeToken(*configuration, *transfer, renewed.refreshToken);
    // The body breaks off inside a string, so the handling of an unreadable error answer also
    // writes to the captured log.
    standin().addFault(StandinFault{.path = "/oidc/token", .method = "POST", .status = 400, .body = R"({"error":"invalid_grant","access_token":"x)"});
    clock.offset += 3600;
    controller->hasValidAccessToken();

    // The secrets are taken from the provider's record rather than from storage, which holds just
    // the latest tokens and no codes.
    const auto provider = identity();
    std::vector<std::string> secrets;
    for (const auto& code : provider["codes"]) secrets.push_back(code["code"]);
    for (const auto& token : provider["accessTokens"]) secrets.push_back(token);
    for (const auto& token : provider["idTokens"]) secrets.push_back(token);
    for (const auto& token : provider["refreshTokens"]) secrets.push_back(token["token"]);
    // The sign-in gives one code and three tokens and the renewal three more tokens, 7 in all.
    // This check and the next keep the search from passing on an empty list or an empty log.
    ASSERT_GE(secrets.size(), 7u);
    EXPECT_GT(log.lines().size(), 20u);
    for (const auto& secret : secrets) EXPECT_FALSE(log.anyLineContains(secret)) << secret;
    EXPECT_FALSE(log.anyLineContains("Bearer"));
}

}  // namespace
}  // namespace Brannor::Velk
