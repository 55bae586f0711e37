/*
 * Checks how service settings are read from JSON text and written back. A table of texts covers
 * rejection, fallback to defaults and number conversion, while separate tests cover huge numbers
 * and the exact text written. Rejected text gives an empty optional, which is a different result
 * from default settings.
 */
#include "velkservice/ServiceSettings.h"

#include <gtest/gtest.h>

namespace Brannor::Velk {
namespace {

struct SettingsCase {
    std::string text;
    std::optional<ServiceSettings> expected;
};

// Starts from the defaults and changes one field, so a row also checks that the other fields keep
// their defaults. The lambdas capture nothing, which lets them convert to this plain function
// pointer.
ServiceSettings with(void (*change)(ServiceSettings&)) {
    ServiceSettings settings;
    change(settings);
    return settings;
}

class SettingsTable : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsTable, ReadsOrRejectsTheWholeFile) {
    EXPECT_EQ(readServiceSettings(GetParam().text), GetParam().expected) << GetParam().text;
}

// A missing or non-string environmentType rejects the text, while the unknown name "Staging" only
// gives the defaults. Numbers are cut towards zero (2.9 gives 2, -2.9 gives -2) and wrap at 32
// bits: 4294967301 is 2^32 + 5 and gives 5. For the keep-alive period true counts as 1, but
// enableDebugLog does not take 1 for true.
INSTANTIATE_TEST_SUITE_P(
    Texts, SettingsTable,
    ::testing::Values(
        SettingsCase{"", std::nullopt}, SettingsCase{"{}", std::nullopt}, SettingsCase{"[1]", std::nullopt},
        SettingsCase{"{\"environmentType\":1}", std::nullopt},
        SettingsCase{"{\"environmentType\":\"staging\"}", with([](ServiceSettings& s) { s.environmentType = 1; })},
        SettingsCase{"{\"environmentType\":\"development\"}",
                     with([](ServiceSettings& s) { s.environmentType = 0; })},
        SettingsCase{"{\"environmentType\":\"Staging\"}", ServiceSettings{}},
        SettingsCase{"{\"environmentType\":\"production\",\"exitPeriodKeepAlive\":true}",
                     with([](ServiceSettings& s) { s.exitPeriodKeepAlive = 1; })},
        SettingsCase{"{\"environmentType\":\"production\",\"exitPeriodKeepAlive\":2.9}",
                     with([](ServiceSettings& s) { s.exitPeriodKeepAlive = 2; })},
        SettingsCase{"{\"environmentType\":\"production\",\"exitPeriodKeepAlive\":-2.9}",
                     with([](ServiceSettings& s) { s.exitPeriodKeepAlive = -2; })},
        SettingsCase{"{\"environmentType\":\"production\",\"exitPeriodKeepAlive\":4294967301}",
                     with([](ServiceSettings& s) { s.exitPeriodKeepAlive = 5; })},
        SettingsCase{"{\"environmentType\":\"production\",\"exitPeriodKeepAlive\":4294967301.7}",
                     with([](ServiceSettings& s) { s.exitPeriodKeepAlive = 5; })},
        SettingsCase{"{\"environmentType\":\"production\",\"exitPeriodKeepAlive\":\"7\"}", std::nullopt},
        SettingsCase{"{\"environmentType\":\"production\",\"enableDebugLog\":1}", std::nullopt},
        SettingsCase{"{\"environmentType\":\"production\",\"enableDebugLog\":true,\"unknown\":[1,2]}",
                     with([](ServiceSettings& s) { s.enableDebugLog = true; })},
        SettingsCase{"{\"environmentType\":\"production\",/* no comments */\"enableDebugLog\":true}", std::nullopt},
        SettingsCase{std::string(100000, '['), std::nullopt}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::to_string(info.index); });

// Asks only that reading succeeds; which value such a number ends up as is left open.
TEST(ServiceSettingsFile, NumbersBeyondAnyIntegerStillRead) {
    for (const char* number : {"1e300", "-1e300"})
        EXPECT_TRUE(readServiceSettings(std::string("{\"environmentType\":\"staging\",\"exitPeriodKeepAlive\":") +
                                        number + "}"));
}

TEST(ServiceSettingsFile, WritesAllEightKeysCompactAndSorted) {
    ServiceSettings settings;
    settings.environmentType = 1;
    // Comparing the whole text also pins the default values, so a changed default or an added key
    // fails here.
    EXPECT_EQ(writeServiceSettings(settings),
              "{\"asyncTokenRefreshThresholdMinutes\":1440,\"enableDebugLog\":false,\"environmentType\":\"staging\","
              "\"exitPeriodKeepAlive\":10,\"keepAliveAfterBrowserLoginSeconds\":300,"
              "\"networkCheckOperationTimeoutSeconds\":3,\"removeUnresponsiveClients\":true,"
              "\"tlsRevocationForceSoftFail\":false}");
    // The number 7 does not survive the round trip: the text written for it must still be readable
    // and gives the default environment.
    settings.environmentType = 7;
    EXPECT_EQ(readServiceSettings(writeServiceSettings(settings)), ServiceSettings{});
}

}  // namespace
}  // namespace Brannor::Velk
