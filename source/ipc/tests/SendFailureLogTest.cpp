/*
 * Checks how SendFailureLog condenses a run of failed sends into a few log lines, using a clock
 * moved by hand and a captured log. The same sequence runs without and with a link name, which
 * must appear in each line when set.
 */
#include "ipc/SendFailureLog.h"

#include "LogCapture.h"
#include "foundation/VelkErrorCategory.h"

#include <gtest/gtest.h>

namespace Brannor::Velk {
namespace {

using Testing::LogCapture;

// Sends every 100 ms for a minute, then one that goes through, then one that fails; with and
// without the link's name in the lines.
TEST(SendFailureLogTest, CountsAtMostOncePerIntervalUntilASendSucceeds) {
    for (const std::string link : {"", "to the desktop app"}) {
        SCOPED_TRACE(link);
        LogCapture log(spdlog::level::info);
        std::chrono::steady_clock::time_point now{};
        {
            // The inner block destroys the object before the lines are compared, because the last
            // expected line is written on destruction.
            SendFailureLog failures(std::chrono::seconds(5), [&] { return now; }, link);
            const ErrorCode error = makeVelkCode(VelkIpcFailure);
            for (int i = 0; i < 600; ++i) {
                failures.failed(error);
                now += std::chrono::milliseconds(100);
            }
            failures.succeeded();
            failures.failed(error);
            failures.failed(error);
        }

        const std::string named = link.empty() ? "" : " " + link;
        const std::string problem = "error|Problem sending IPC message" + named + ": ";
        const std::string text = makeVelkCode(VelkIpcFailure).toString();
        std::vector<std::string> expected{problem + text};
        // The sends run from 0 to 59.9 s. The first is logged at once, then one report falls due
        // every 5 s from 5 to 55 s, which makes 11 reports of 50 failures. 1 + 550 leaves the 49
        // told on success.
        for (int report = 1; report <= 11; ++report)
            expected.push_back(problem + text + " (50 failed sends since the last report)");
        expected.push_back(problem + "49 more failed sends");
        expected.push_back("info|Sending IPC messages" + named + " works again after 600 failed sends");
        expected.push_back(problem + text);
        expected.push_back(problem + "1 more failed sends");  // said when the link goes
        EXPECT_EQ(log.lines(), expected);
    }
}

}  // namespace
}  // namespace Brannor::Velk
