#include "ipc/SendFailureLog.h"

#include "foundation/VelkErrorCategory.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Brannor::Velk {
namespace {

using Testing::LogCapture;

// Sends every 100 ms for a minute, then one that goes through, then one that fails.
TEST(SendFailureLogTest, CountsAtMostOncePerIntervalUntilASendSucceeds) {
    LogCapture log(spdlog::level::info);
    std::chrono::steady_clock::time_point now{};
    SendFailureLog failures(std::chrono::seconds(5), [&] { return now; });
    const ErrorCode error = makeVelkCode(VelkIpcFailure);
    for (int i = 0; i < 600; ++i) {
        failures.failed(error);
        now += std::chrono::milliseconds(100);
    }
    failures.succeeded();
    failures.failed(error);

    const std::string text = error.toString();
    std::vector<std::string> expected{"error|Problem sending IPC message: " + text};
    for (int report = 1; report <= 11; ++report)
        expected.push_back("error|Problem sending IPC message: " + text + " (50 failed sends since the last report)");
    expected.push_back("error|Problem sending IPC message: 49 more failed sends");
    expected.push_back("info|Sending IPC messages works again after 600 failed sends");
    expected.push_back("error|Problem sending IPC message: " + text);
    EXPECT_EQ(log.lines(), expected);
}

}  // namespace
}  // namespace Brannor::Velk
