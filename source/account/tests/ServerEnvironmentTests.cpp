#include "AccountTestSupport.h"
#include "account/LibCurlTransfer.h"
#include "account/ServerEnvironment.h"
#include "account/ServiceDiscovery.h"
#include "foundation/VelkErrorCategory.h"

#include <gtest/gtest.h>

#include <optional>

#include <cerrno>
#include <thread>

namespace Brannor::Velk {
namespace {

using Testing::StandinTest;

class DiscoveryTest : public StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        transfer_.emplace();  // after the host overrides are set
        ASSERT_FALSE(transfer_->initialiseTransfer("Hollin").failed());
    }
    std::string authority(const std::string& label) const {
        return label + ".localhost:" + std::to_string(const_cast<DiscoveryTest*>(this)->standin().port());
    }
    std::vector<std::string> requestedPaths() {
        std::vector<std::string> paths;
        for (const auto& request : standin().requests()) paths.push_back(request.path);
        return paths;
    }

    // Optional so that construction can wait for SetUp; a plain member would be built together
    // with the fixture, before the overrides exist.
    std::optional<LibCurlTransfer> transfer_;
};

TEST_F(DiscoveryTest, EveryKeyResolvesInEveryEnvironment) {
    // The number 5 names no environment and falls back to dev.
    const std::pair<std::int32_t, std::string> environments[] = {{0, "dev"}, {1, "staging"}, {2, "prod"}, {5, "dev"}};
    const ServiceKey keys[] = {ServiceKey::OidcIssuer, ServiceKey::QorRedirectProvider, ServiceKey::VelkAtrionContent,
                               ServiceKey::VelkAtrionAssetBaseUrl, ServiceKey::VelkClientVersionCheck};
    for (const auto& [environment, label] : environments) {
        for (const auto key : keys) {
            SCOPED_TRACE(label + " " + serviceKeyName(key));
            // Cleared for each key, so that the count of one below belongs to this lookup alone.
            standin().clearRequests();
            std::string url;
            ASSERT_FALSE(resolveServiceUrl(key, environment, *transfer_, url).failed());
            EXPECT_EQ(url.rfind("https://" + authority(label) + "/", 0), 0u) << url;
            const auto requests = standin().requests();
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].path, "/rest/" + serviceKeyName(key));
            EXPECT_EQ(requests[0].header("Host"), authority(label));
        }
        // This key is looked up apart from the others because its answer has the application's own
        // scheme and so fails the https prefix check above.
        std::string redirect;
        ASSERT_FALSE(resolveServiceUrl(ServiceKey::VelkRedirectUriAfterLogin, environment, *transfer_, redirect).failed());
        EXPECT_EQ(redirect, "net-brannor-qorvane://login/");
    }
}

TEST_F(DiscoveryTest, FailedOrOddAnswersLeaveTheUrl) {
    const std::string path = "/rest/velk-atrion-content";
    // Only an answer with an href member writes the URL, even when that member is empty. A JSON
    // object without it counts as success and leaves "before" in place, while text that is not
    // JSON gives EINVAL.
    const struct {
        int status;
        std::string body;
        int value;
        std::string url;
    } cases[] = {
        {500, "", 14, "before"},
        {200, "{}", 0, "before"},
        {200, "plain text", EINVAL, "before"},
        {200, R"({"href":""})", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        standin().addFault({.path = path, .status = c.status, .body = c.body, .times = 1});
        std::string url = "before";
        EXPECT_EQ(resolveServiceUrl(ServiceKey::VelkAtrionContent, Development, *transfer_, url).value, c.value);
        EXPECT_EQ(url, c.url);
    }
    OpenIdConfiguration configuration;
    standin().addFault({.path = "/oidc/.well-known/openid-configuration", .status = 200,
                        .body = R"({"issuer":"https://i","token_endpoint":"/token"})", .times = 1});
    ASSERT_FALSE(fetchOpenIdConfiguration(ServiceKey::OidcIssuer, Staging, *transfer_, configuration).failed());
    EXPECT_EQ(configuration.tokenEndpoint, "https://i/token");
}

TEST_F(DiscoveryTest, AccessDataIsFetchedOnceWithThreeRequests) {
    ServerEnvironment environment;
    environment.setEnvironment(Staging);
    const std::string issuer = "https://" + authority("staging") + "/oidc";
    ErrorCode error;
    ClientServerAccessData data;
    environment.getClientServerAccessData(error, *transfer_, data);
    ASSERT_FALSE(error.failed()) << error.toString();
    EXPECT_TRUE(data.valid);
    EXPECT_EQ(data.environment, Staging);
    EXPECT_EQ(data.clientId, "brannor-qorvane");
    EXPECT_EQ(data.scope, "email+profile+openid+client-access-gateway");
    EXPECT_EQ(data.redirectUri, "net-brannor-qorvane://login/");
    EXPECT_EQ(data.authorizationEndpoint, issuer + "/authorize");
    EXPECT_EQ(data.tokenEndpoint, issuer + "/token");
    EXPECT_EQ(data.endSessionEndpoint, issuer + "/logout");
    EXPECT_EQ(data.revocationEndpoint, issuer + "/revoke");
    // The order matters as well as the count: the configuration can only be requested once the
    // issuer's URL is known.
    EXPECT_EQ(requestedPaths(), (std::vector<std::string>{"/rest/velk-redirect-uri-after-login", "/rest/oidc-issuer",
                                                          "/oidc/.well-known/openid-configuration"}));

    ClientServerAccessData again;
    // Changing the environment after a complete fetch has no effect on the answer: the staging
    // endpoint comes back and the request count stays at three.
    environment.setEnvironment(Development);  // the record is kept once complete
    environment.getClientServerAccessData(error, *transfer_, again);
    EXPECT_FALSE(error.failed());
    EXPECT_EQ(again.tokenEndpoint, data.tokenEndpoint);
    EXPECT_EQ(standin().requests().size(), 3u);
}

TEST_F(DiscoveryTest, ConcurrentFirstCallsShareOneFetch) {
    ServerEnvironment environment(Production);
    // Holding the first request for 300 ms gives the second caller time to arrive while the fetch
    // is still running. Whichever thread comes first does the fetching.
    standin().addFault({.path = "/rest/velk-redirect-uri-after-login", .delayMs = 300, .times = 1});
    ClientServerAccessData first, second;
    ErrorCode firstError, secondError;
    std::thread other([&] { environment.getClientServerAccessData(firstError, *transfer_, first); });
    environment.getClientServerAccessData(secondError, *transfer_, second);
    other.join();
    EXPECT_FALSE(firstError.failed());
    EXPECT_FALSE(secondError.failed());
    EXPECT_TRUE(first.valid && second.valid);
    EXPECT_EQ(first.tokenEndpoint, second.tokenEndpoint);
    // Two separate fetches would have made six requests.
    EXPECT_EQ(standin().requests().size(), 3u);
}

TEST_F(DiscoveryTest, FailedFetchIsRetriedWithAllRequests) {
    ServerEnvironment environment(Development);
    // The fault hits the last of the three requests, so the first two have already succeeded when
    // the fetch fails.
    standin().addFault({.path = "/oidc/.well-known/openid-configuration", .status = 503, .times = 1});
    ErrorCode error;
    ClientServerAccessData data;
    // A marker value: a failed fetch must not write a half-filled record into the caller's data.
    data.clientId = "untouched";
    environment.getClientServerAccessData(error, *transfer_, data);
    EXPECT_EQ(error.value, 14);
    EXPECT_EQ(error.category, &velkErrorCategory());
    EXPECT_EQ(data.clientId, "untouched");
    EXPECT_FALSE(data.valid);

    environment.getClientServerAccessData(error, *transfer_, data);
    EXPECT_FALSE(error.failed());
    EXPECT_TRUE(data.valid);
    // Three requests for the failed attempt and three for the second one, so the two good answers
    // of the first attempt were not kept.
    EXPECT_EQ(standin().requests().size(), 6u);
}

}  // namespace
}  // namespace Brannor::Velk
