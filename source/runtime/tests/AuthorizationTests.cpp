#include "RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace Brannor::Velk::Testing {
namespace {

using AuthorizationTest = RuntimeServiceTest;

// The states run one after another on the same fixture, so each has to replace what the one before
// left. That is why the signed-out case clears both the tokens and the expiry info.
struct HeaderCase {
    const char* name;
    std::function<void(AuthorizationTest&)> signInState;
    std::vector<std::pair<std::string, std::string>> expected;  // header name, value ("" absent)
    const char* logLine;
};

TEST_F(AuthorizationTest, RequestsCarryTheHeadersOfTheSignInState) {
    const HeaderCase cases[] = {
        {"signed in", [](AuthorizationTest& t) { t.signIn("access-7"); },
         {{"Authorization", "Bearer access-7"}, {"Brannor-ID", ""}, {"Brannor-Exp", ""}}, "Access token is valid"},
        {"expired sign-in", [](AuthorizationTest& t) { t.leaveExpiredSignIn("user-42", -5); },
         {{"Authorization", ""}, {"Brannor-ID", "user-42"}, {"Brannor-Exp", "-5"}},
         "No access token available, but expired refresh token info present"},
        {"signed out", [](AuthorizationTest& t) { t.storage_->clearTokens(); t.storage_->clearTokenExpiryInfo(); },
         {{"Authorization", ""}, {"Brannor-ID", ""}, {"Brannor-Exp", ""}}, "No authentication information available"},
    };
    int requestID = 0;
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.signInState(*this);
        // The record is cleared for each state, so the requests found below belong to this state
        // alone.
        standin().clearRequests();
        LogCapture log;
        downloadContent(contentRequest(++requestID));
        checkVersion(versionRequest(++requestID));
        for (const auto& requests : {contentGets(), versionGets()}) {
            ASSERT_EQ(requests.size(), 1u);
            for (const auto& [name, value] : c.expected) {
                // An absent header and an empty one both read as an empty string, so presence is
                // checked separately from the value.
                EXPECT_EQ(requests[0].hasHeader(name), !value.empty()) << name;
                EXPECT_EQ(requests[0].header(name), value) << name;
            }
        }
        // Images are fetched as part of the same download, but their requests must not carry the
        // user's token or ID.
        for (const StandinRequest& image : imageGets()) {
            EXPECT_FALSE(image.hasHeader("Authorization") || image.hasHeader("Brannor-ID")) << image.path;
        }
        // One line from the content request and one from the version check.
        EXPECT_EQ(log.count("info|" + std::string(c.logLine)), 2u);
        EXPECT_FALSE(log.anyLineContains("access-7"));
        // An expired sign-in or none at all does not start a refresh either; the request goes out
        // as it is.
        EXPECT_EQ(refresher_.refreshCalls, 0);
    }
}

// An empty access token, or one past its expiry time, is renewed first: the request waits for the
// forced refresh and then goes out with the new token.
TEST_F(AuthorizationTest, UnusableAccessTokenWaitsForAForcedRefresh) {
    const struct {
        const char* name;
        std::function<void(AuthorizationTest&)> signInState;
    } cases[] = {
        {"empty", [](AuthorizationTest& t) { t.signInWithoutAccessToken(); }},
        {"expired", [](AuthorizationTest& t) { t.signIn("stale", -1); }},
        {"expires now", [](AuthorizationTest& t) { t.signIn("stale", 0); }},
    };
    int requestID = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.signInState(*this);
        // A new fake sets the refresh count back to zero, so that each case can expect exactly
        // one.
        refresher_ = FakeTokenRefresher{};
        standin().clearRequests();
        client().contentResults.clear();
        client().versionResults.clear();
        LogCapture log;

        ASSERT_FALSE(service().downloadAtrionContent(contentRequest(++requestID)).failed());
        ASSERT_FALSE(service().checkUpdateAvailable(versionRequest(++requestID)).failed());
        // The content request forces the refresh and the version check finds it running, so two
        // requests cost one refresh. Each kind has its own queue, which is why both log lines give
        // a size of 1.
        EXPECT_EQ(refresher_.forcedRefreshes, 1);
        EXPECT_TRUE(log.contains(spdlog::level::info, "Access token is invalid/expired, triggering async token refresh"));
        EXPECT_TRUE(log.contains(spdlog::level::info, "Token refresh triggered in service, queuing request. Queue size: 1"));
        EXPECT_TRUE(log.contains(spdlog::level::info,
                                 "Token refresh running, queuing version check request. Queue size: 1"));
        // Passing repeatedly shows that nothing leaves the queues while the refresh is pending,
        // however often the loop runs.
        for (int pass = 0; pass < 20; ++pass) service().processResults();
        EXPECT_TRUE(service().isIdle());  // waiting requests are no work in flight
        EXPECT_TRUE(contentGets().empty());
        EXPECT_TRUE(client().contentResults.empty());
        EXPECT_TRUE(client().versionResults.empty());

        // The new token is in storage before the loop runs again, so the retry reads it and not
        // the unusable one.
        signIn("fresh-token");
        refresher_.pending = false;
        ASSERT_TRUE(pumpUntil([&] { return client().contentResults.size() == 1 && client().versionResults.size() == 1; }));
        EXPECT_TRUE(log.contains(spdlog::level::info, "Token refresh ready, retrying 1 queued requests"));
        ASSERT_EQ(contentGets().size(), 1u);
        EXPECT_EQ(contentGets()[0].header("Authorization"), "Bearer fresh-token");
        ASSERT_EQ(versionGets().size(), 1u);
        EXPECT_EQ(versionGets()[0].header("Authorization"), "Bearer fresh-token");
        EXPECT_FALSE(log.anyLineContains("fresh-token"));
    }
}

// A refresh that cannot produce a token (offline provider, refused grant) does not hold requests
// for ever: after one wait they go out with what there is.
TEST_F(AuthorizationTest, RequestIsRetriedOnceWhenTheRefreshBringsNoToken) {
    signInWithoutAccessToken();
    LogCapture log;
    ASSERT_FALSE(service().checkUpdateAvailable(versionRequest(1)).failed());
    ASSERT_EQ(refresher_.forcedRefreshes, 1);

    refresher_.pending = false;  // finished, the access token is still empty
    const std::size_t before = client().versionResults.size();
    ASSERT_TRUE(pumpUntil([&] { return client().versionResults.size() > before; }));
    // The count is still 1: the retried request is sent although its token is still empty. Forcing
    // another refresh here would make it wait again and again.
    EXPECT_EQ(refresher_.forcedRefreshes, 1);
    ASSERT_EQ(versionGets().size(), 1u);
    EXPECT_FALSE(versionGets()[0].hasHeader("Authorization"));
    EXPECT_EQ(client().versionResults.back().maintenanceVersion, "2.1.1");

    // The refused refresh left the expired sign-in: that is what the retry sends.
    standin().clearRequests();
    // The single wait counts for each request, not for the service: a new request with the token
    // still empty forces a second refresh.
    ASSERT_FALSE(service().checkUpdateAvailable(versionRequest(2)).failed());
    ASSERT_EQ(refresher_.forcedRefreshes, 2);
    // The sign-in state changes while the request is queued. Finding user-9 in the headers proves
    // that they are built at the retry and not when the request came in.
    leaveExpiredSignIn("user-9", 1700000000);
    refresher_.pending = false;
    ASSERT_TRUE(pumpUntil([&] { return client().versionResults.size() > before + 1; }));
    ASSERT_EQ(versionGets().size(), 1u);
    EXPECT_EQ(versionGets()[0].header("Brannor-ID"), "user-9");
    EXPECT_EQ(versionGets()[0].header("Brannor-Exp"), "1700000000");
}

TEST_F(AuthorizationTest, RequestsWaitInOrderWhileARefreshRuns) {
    signIn("access-1");
    // The token itself is good here; the running refresh alone is enough to hold the requests
    // back.
    refresher_.pending = true;
    LogCapture log;
    for (int id = 1; id <= 3; ++id) ASSERT_FALSE(service().checkUpdateAvailable(versionRequest(id)).failed());
    ASSERT_FALSE(service().downloadAtrionContent(contentRequest(4)).failed());
    EXPECT_TRUE(log.contains(spdlog::level::info, "Token refresh running, queuing version check request. Queue size: 3"));
    EXPECT_TRUE(log.contains(spdlog::level::info,
                             "Token refresh running, queuing atrion content request. Queue size: 1"));
    service().processResults();
    EXPECT_TRUE(service().isIdle());
    EXPECT_TRUE(versionGets().empty());
    EXPECT_TRUE(contentGets().empty());

    refresher_.pending = false;
    ASSERT_TRUE(pumpUntil([&] { return client().versionResults.size() == 3 && client().contentResults.size() == 1; }));
    EXPECT_TRUE(log.contains(spdlog::level::info, "Token refresh ready, retrying 3 queued requests"));
    // Requests that meet a running refresh wait for it and do not start one of their own.
    EXPECT_EQ(refresher_.refreshCalls, 0);
    for (const StandinRequest& request : versionGets()) EXPECT_EQ(request.header("Authorization"), "Bearer access-1");
    std::vector<std::int32_t> answered;
    for (const VersionCheckResult& result : client().versionResults) answered.push_back(result.requestID);
    // Answers may arrive in any order, so the IDs are sorted before comparing. The check shows
    // that each of the three requests was answered exactly once.
    std::sort(answered.begin(), answered.end());
    EXPECT_EQ(answered, (std::vector<std::int32_t>{1, 2, 3}));
}

}  // namespace
}  // namespace Brannor::Velk::Testing
