/*
 * Covers the system description, which is built once and shared, and the diagnostic settings read
 * from and written to JSON. The system tests race several threads for the first call and feed
 * kernel release and locale strings to the parsers. The settings tests run a table of texts
 * through the parser, then compare the written defaults and read them back.
 */
#include "foundation/DiagnosticSettings.h"
#include "foundation/SystemInfo.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace Brannor::Velk {
namespace {

TEST(SystemInfo, BuiltOnceWithKernelVersion) {
    std::vector<const SystemInfo*> seen(8);
    std::vector<std::thread> threads;
    // Eight threads compete for the first call. Each writes only its own slot of a vector that is
    // already at full size, so no lock is needed, and the joins come before any slot is read.
    for (auto& slot : seen) threads.emplace_back([&slot] { slot = &getSystemInfo(); });
    for (auto& t : threads) t.join();
    // A set keeps equal addresses once, so size 1 means that all the threads got the same object.
    EXPECT_EQ(std::set<const SystemInfo*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ(getSystemInfo().platform, "Linux");
    EXPECT_GT(getSystemInfo().osMajorVersion, 0);
}

TEST(SystemInfo, KernelReleaseAndLocale) {
    SystemInfo info;
    parseKernelRelease("6.1.0-18-amd64", info);
    EXPECT_EQ(info.osMajorVersion, 6);
    EXPECT_EQ(info.osMinorVersion, 1);
    EXPECT_EQ(info.osBuildNumber, 0);
    // The same info is used again on purpose: the missing third number must give 0, and "garbage"
    // must reset the major version that this call set to 5.
    parseKernelRelease("5.15", info);
    EXPECT_EQ(info.osBuildNumber, 0);
    parseKernelRelease("garbage", info);
    EXPECT_EQ(info.osMajorVersion, 0);

    // The encoding and the "@" modifier are cut off. A language without a country keeps the
    // underscore, as in "fr_", and "C", "POSIX" or an empty locale leave only the underscore.
    const std::pair<const char*, const char*> locales[] = {
        {"de_DE.UTF-8", "de_DE"}, {"en_GB", "en_GB"}, {"fr", "fr_"}, {"C", "_"},
        {"POSIX", "_"},           {"", "_"},          {"ca_ES@valencia", "ca_ES"},
    };
    for (const auto& [locale, language] : locales) EXPECT_EQ(uiLanguageFromLocale(locale), language) << locale;
}

TEST(DiagnosticSettings, ReadTable) {
    struct Case {
        const char* text;
        std::optional<int> timeout;  // nullopt: the whole read fails
        bool waitHoln;
    };
    // Numbers are cut towards zero, so 5.9 gives 5 and -2.7 gives -2, true counts as 1, and 1e300
    // is held at the largest int. An array reads like an empty object and gives the defaults. One
    // value of the wrong type fails the whole read, even if the others are fine.
    const Case cases[] = {
        {"{}", 2, false},
        {"[1,2]", 2, false},
        {R"({"clientAndGUITimeoutMinutes": 5.9})", 5, false},
        {R"({"clientAndGUITimeoutMinutes": true})", 1, false},
        {R"({"clientAndGUITimeoutMinutes": -2.7})", -2, false},
        {R"({"clientAndGUITimeoutMinutes": 1e300})", 2147483647, false},
        {R"({"clientAndGUITimeoutMinutes": 0, "waitForDebuggerHOLN": true})", 0, true},
        {R"({"clientAndGUITimeoutMinutes": 7, "unknown": "x"})", 7, false},
        {R"({"clientAndGUITimeoutMinutes": "5", "waitForDebuggerQOR": true})", std::nullopt, false},
        {R"({"waitForDebuggerHOLN": 1})", std::nullopt, false},
        {"not json", std::nullopt, false},
        {"", std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto settings = parseDiagnosticSettings(c.text);
        ASSERT_EQ(settings.has_value(), c.timeout.has_value()) << c.text;
        // Rows that expect failure end here, so their waitHoln value is never compared.
        if (!settings) continue;
        EXPECT_EQ(settings->clientAndGUITimeoutMinutes, *c.timeout) << c.text;
        EXPECT_EQ(settings->waitForDebuggerHOLN, c.waitHoln) << c.text;
    }
    // The reader lets the library's exception through, whereas parseDiagnosticSettings above
    // answers the same kind of input with an empty optional.
    EXPECT_THROW(readDiagnosticSettings(nlohmann::json::parse(R"({"clientAndGUITimeoutMinutes": "x"})")),
                 nlohmann::json::type_error);
}

TEST(DiagnosticSettings, WriteDefaults) {
    const auto json = writeDiagnosticSettings(DiagnosticSettings{});
    ASSERT_TRUE(json.has_value());
    // Both sides are compared as JSON values, so key order and spacing do not matter, but a
    // missing or additional key does.
    EXPECT_EQ(*json, nlohmann::json::parse(R"({"waitForDebuggerHOLN": false, "waitForDebuggerQOR": false,
        "enableQMLDebuggerQOR": false, "waitForQMLDebuggerQOR": false, "clientAndGUITimeoutMinutes": 2})"));
    EXPECT_EQ(readDiagnosticSettings(*json)->clientAndGUITimeoutMinutes, 2);
    EXPECT_FALSE(isDebuggerPresent());
    EXPECT_EQ(errorCodeLine(ErrorCode()), "SUCCESS\n");
}

}  // namespace
}  // namespace Brannor::Velk
