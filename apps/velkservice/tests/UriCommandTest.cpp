/*
 * Tests the URI splitter and the command dispatcher that builds on it. The parameterised half
 * feeds single URIs to splitUri and compares the segments. The other half sends a run of URIs
 * through one dispatcher with a single command name registered, then checks the recorded handler
 * calls and the captured log together, so its final checks cover all the dispatches before them.
 */
#include "UriCommandDispatcher.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

namespace Brannor::Velk {
namespace {

struct SplitCase {
    std::string uri;
    UriSegments segments;
};

class SplitTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTable, GivesTheSegments) { EXPECT_EQ(splitUri(GetParam().uri), GetParam().segments) << GetParam().uri; }

INSTANTIATE_TEST_SUITE_P(
    Uris, SplitTable,
    ::testing::Values(SplitCase{"net-brannor-qorvane://signin", {"signin"}},
                      SplitCase{"net-brannor-qorvane:signin/", {"signin"}},
                      SplitCase{"net-brannor-qorvane:/signin", {"signin"}},
                      SplitCase{"net-brannor-qorvane://login/?code=abc&state=xyz", {"login", "?code=abc&state=xyz"}},
                      SplitCase{"net-brannor-qorvane://login?code=abc&state=xyz", {"login?code=abc&state=xyz"}},
                      SplitCase{"net-brannor-qorvane:///", {}}, SplitCase{"no colon at all", {}},
                      SplitCase{"x:", {}}, SplitCase{"x://a//b", {"a", "b"}}, SplitCase{"", {}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::to_string(info.index); });

TEST(UriCommands, RunTheNamedHandlerOnlyAndNeverLogTheQuery) {
    Testing::LogCapture log;
    UriCommandDispatcher dispatcher;
    std::vector<UriSegments> calls;
    dispatcher.addCommand("signin", [&](const UriSegments& s) { calls.push_back(s); });
    // Registering a name again replaces its handler; the "replaced" marker shows which one ran.
    dispatcher.addCommand("signin", [&](const UriSegments& s) { calls.push_back({"replaced", s.front()}); });

    EXPECT_TRUE(dispatcher.dispatch("net-brannor-qorvane://signin"));
    // Command names are matched with their case.
    EXPECT_FALSE(dispatcher.dispatch("net-brannor-qorvane://SIGNIN"));
    // No "login" handler exists, yet the log must name the command, cut before its query.
    EXPECT_FALSE(dispatcher.dispatch("net-brannor-qorvane://login?code=secretcode&state=s"));
    EXPECT_FALSE(dispatcher.dispatch("net-brannor-qorvane:///"));
    EXPECT_FALSE(dispatcher.dispatch("net-brannor-qorvane:///?code=secretcode"));
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0], (UriSegments{"replaced", "signin"}));
    EXPECT_TRUE(log.contains("info|Handling redirect URI command: login"));
    EXPECT_TRUE(log.contains("warning|Empty URI segments for: net-brannor-qorvane:///"));
    EXPECT_FALSE(log.anyLineContains("secretcode"));
}

}  // namespace
}  // namespace Brannor::Velk
