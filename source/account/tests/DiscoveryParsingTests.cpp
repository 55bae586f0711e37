/*
 * Pins how environment numbers and names map to each other, how placeholders in a host template
 * are filled, and how the two JSON answers of service discovery are read. The tests work on
 * literal strings and need no server. Much of what they fix is the difference between a value that
 * is absent, empty or of the wrong type, since each of these gives another result.
 */
#include "account/EnvironmentType.h"
#include "account/ServiceDiscovery.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace Brannor::Velk {
namespace {

TEST(EnvironmentNames, NamesSuffixesAndParsing) {
    EXPECT_EQ(environmentTypeName(0), "development");
    EXPECT_EQ(environmentTypeName(1), "staging");
    EXPECT_EQ(environmentTypeName(2), "production");
    EXPECT_EQ(environmentTypeName(7), "production");
    EXPECT_EQ(environmentSuffix(0), "_dev");
    EXPECT_EQ(environmentSuffix(1), "_staging");
    EXPECT_EQ(environmentSuffix(2), "");
    EXPECT_EQ(environmentSuffix(-1), "");
    EXPECT_EQ(parseEnvironmentType("development"), 0);
    EXPECT_EQ(parseEnvironmentType("staging"), 1);
    // Matching is case-sensitive, and text that is not recognised falls back to 2, production,
    // just as the unknown numbers 7 and -1 do above.
    EXPECT_EQ(parseEnvironmentType("Staging"), 2);
    EXPECT_EQ(parseEnvironmentType(""), 2);
    EXPECT_EQ(parseEnvironmentType("production"), 2);
}

TEST(Discovery, PlaceholdersAreReplacedEverywhereButNeverInInsertedText) {
    EXPECT_EQ(substitutePlaceholder("https://#{env}.h/#{env}/", "env", "dev"), "https://dev.h/dev/");
    // The inserted text is itself the placeholder. The search has to go on behind it, because
    // scanning it again would never end.
    EXPECT_EQ(substitutePlaceholder("a#{env}b", "env", "#{env}"), "a#{env}b");
    EXPECT_EQ(substitutePlaceholder("#{other}", "env", "x"), "#{other}");
    EXPECT_EQ(serviceKeyName(ServiceKey::QorRedirectProvider), "qor-redirect-provider");
    EXPECT_EQ(serviceKeyName(static_cast<ServiceKey>(99)), "");
}

TEST(Discovery, HrefAnswers) {
    const struct {
        std::string body;
        int error;
        std::string url;
    } cases[] = {
        {R"({"href":"https://x/y"})", 0, "https://x/y"},
        {R"({})", 0, "unchanged"},
        {R"([1,2])", 0, "unchanged"},
        {R"("text")", 0, "unchanged"},
        {"plain text", EINVAL, "unchanged"},
        {"", EINVAL, "unchanged"},
        {R"({"href":5})", EINVAL, "unchanged"},
        {R"({"href":""})", 0, ""},
    };
    for (const auto& c : cases) {
        // The marker shows whether readHref wrote to its output: {} succeeds and leaves it alone,
        // an empty href succeeds and overwrites it with "", and a failure leaves it alone.
        std::string url = "unchanged";
        const auto error = readHref(c.body, url);
        EXPECT_EQ(error.value, c.error) << c.body;
        if (error.failed()) {
            EXPECT_EQ(error.category, &std::generic_category());
        }
        EXPECT_EQ(url, c.url) << c.body;
    }
}

TEST(Discovery, OpenIdConfigurationEndpoints) {
    OpenIdConfiguration relative;
    ASSERT_FALSE(readOpenIdConfiguration(R"({"issuer":"https://id/","token_endpoint":"/token",
        "authorization_endpoint":"https://other/auth","end_session_endpoint":"logout"})", relative).failed());
    EXPECT_EQ(relative.issuer, "https://id/");
    EXPECT_EQ(relative.tokenEndpoint, "https://id//token");
    EXPECT_EQ(relative.authorizationEndpoint, "https://other/auth");
    EXPECT_EQ(relative.endSessionEndpoint, "logout");
    EXPECT_EQ(relative.revocationEndpoint, "");

    OpenIdConfiguration emptyIssuer;
    ASSERT_FALSE(readOpenIdConfiguration(R"({"issuer":"","token_endpoint":"/t"})", emptyIssuer).failed());
    // An issuer that is present but empty differs from a missing one: "/t" becomes empty here and
    // stays "/t" below.
    EXPECT_EQ(emptyIssuer.tokenEndpoint, "");

    OpenIdConfiguration noIssuer;
    ASSERT_FALSE(readOpenIdConfiguration(R"({"token_endpoint":"/t","revocation_endpoint":"https://r"})", noIssuer).failed());
    EXPECT_EQ(noIssuer.tokenEndpoint, "/t");
    EXPECT_EQ(noIssuer.revocationEndpoint, "https://r");

    OpenIdConfiguration bad;
    EXPECT_EQ(readOpenIdConfiguration("<html>", bad).value, EINVAL);
    // One member of the wrong type fails the whole document, even beside a good issuer.
    EXPECT_EQ(readOpenIdConfiguration(R"({"issuer":"https://id","token_endpoint":1})", bad).value, EINVAL);
    EXPECT_EQ(readOpenIdConfiguration(R"({"issuer":null})", bad).value, EINVAL);
}

}  // namespace
}  // namespace Brannor::Velk
