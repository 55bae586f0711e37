/*
 * Checks which host settings take effect when the override variables are set, and what is logged
 * about them. The same test serves both kinds of build: hostOverridesEnabled() selects the
 * expected settings and the expected start of the warning.
 */
#include "LogCapture.h"
#include "TempEnvironment.h"
#include "account/ServerHostSettings.h"

#include <gtest/gtest.h>

namespace Brannor::Velk {
namespace {

// Built twice: with the overrides taken (as every development build) and without (as a release).
TEST(HostOverrides, TakenOnlyWhenTheBuildAllowsThemAndLoggedOnce) {
    Testing::TempEnvironment environment;
    // Clears what the calling shell may have set, so that the first check really runs without
    // overrides.
    for (const char* name : {kDiscoveryTemplateVariable, kProbeHostVariable, kExtraCaFileVariable}) {
        environment.setVariable(name, std::nullopt);
    }
    {
        // This has to come before the variables are set: once the warning has been logged, later
        // calls are silent and an empty log would prove nothing.
        Testing::LogCapture log(spdlog::level::info);
        logServerHostOverrides();
        EXPECT_TRUE(log.lines().empty()) << "nothing to report without overrides";
    }
    environment.setVariable(kDiscoveryTemplateVariable, "https://#{env}.localhost:9/rest/");
    environment.setVariable(kProbeHostVariable, "127.0.0.1:9");
    environment.setVariable(kExtraCaFileVariable, environment.root() + "/ca.pem");

    const ServerHostSettings settings = currentServerHostSettings();
    const ServerHostSettings defaults = defaultServerHostSettings();
    if (hostOverridesEnabled()) {
        EXPECT_EQ(settings.discoveryTemplate, "https://#{env}.localhost:9/rest/");
        EXPECT_EQ(settings.probeHost, "127.0.0.1:9");
        EXPECT_EQ(settings.extraCaFile, environment.root() + "/ca.pem");
    } else {
        EXPECT_EQ(settings.discoveryTemplate, defaults.discoveryTemplate);
        EXPECT_EQ(settings.probeHost, defaults.probeHost);
        EXPECT_EQ(settings.extraCaFile, "");
    }

    Testing::LogCapture log(spdlog::level::info);
    logServerHostOverrides();
    logServerHostOverrides();
    // Two calls give one line, and the earlier call without overrides has not used up that one
    // report.
    ASSERT_EQ(log.lines().size(), 1u) << log.text();
    const std::string line = log.lines().front();
    // rfind with position 0 tests for a prefix.
    EXPECT_EQ(line.rfind(hostOverridesEnabled() ? "warning|Development overrides of the online services in effect: "
                                                : "warning|Development overrides of the online services ignored by this build: ",
                         0),
              0u)
        << line;
    EXPECT_NE(line.find("BRANNOR_VELK_PROBE_HOST=127.0.0.1:9"), std::string::npos) << line;
}

}  // namespace
}  // namespace Brannor::Velk
