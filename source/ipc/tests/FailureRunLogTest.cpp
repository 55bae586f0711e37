/*
 * Checks a log that keeps a run of repeated failures from flooding the output. The first failure
 * of a run is logged at once, later ones are counted and reported at most once per interval, and a
 * success or the end of the object reports the remainder. The clock is passed in, so time can be
 * stepped without waiting.
 */
#include "ipc/FailureRunLog.h"

#include "LogCapture.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <thread>
#include <vector>

namespace Brannor::Velk {
namespace {

using namespace std::chrono_literals;
using Testing::LogCapture;

const FailureRunLog::Texts kTexts{"Problem sending IPC message: ", "failed sends", "Sending IPC messages works again"};

// Fails every 100 ms for a minute, then works once, then fails again: the lines of the desktop
// app's own failure log, word for word.
TEST(FailureRunLogTest, LogsTheFirstFailureThenCountsAtMostOncePerIntervalThenTheRecovery) {
    LogCapture log(spdlog::level::info);
    std::chrono::steady_clock::time_point now{};
    FailureRunLog failures(kTexts, 5s, [&] { return now; });
    const std::string line = "Problem sending IPC message: ERROR: 12";
    // Failure i happens at i * 100 ms. Number 0 is logged at once; number 50, at exactly 5 s,
    // reports numbers 1 to 50, and so on up to number 550, which makes 11 reports. Numbers 551 to
    // 599 are the 49 left for the success to tell.
    for (int i = 0; i < 600; ++i) {
        failures.failed(line);
        now += 100ms;
    }
    EXPECT_EQ(failures.runLength(), 600u);
    failures.succeeded();
    EXPECT_EQ(failures.runLength(), 0u);
    failures.succeeded();  // nothing to end
    failures.failed(line);

    std::vector<std::string> expected{"error|" + line};
    for (int report = 1; report <= 11; ++report)
        expected.push_back("error|" + line + " (50 failed sends since the last report)");
    expected.push_back("error|Problem sending IPC message: 49 more failed sends");
    expected.push_back("info|Sending IPC messages works again after 600 failed sends");
    expected.push_back("error|" + line);
    EXPECT_EQ(log.lines(), expected);
}

TEST(FailureRunLogTest, ABurstFromManyThreadsGivesOneLineAndTheCountAtTheEnd) {
    LogCapture log(spdlog::level::info);
    {
        // The default interval applies here, and the burst has to end within it, or a count line
        // would come in between. Of 8 * 125 = 1000 failures one is logged and 999 are left.
        FailureRunLog failures({"Requests not submitted: ", "failed requests", "Submitting requests works again"});
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 125; ++i) failures.failed("Failed to submit request");
            });
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(failures.runLength(), 1000u);
    }  // the end of its owner reports what is left
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"error|Failed to submit request",
                                                     "error|Requests not submitted: 999 more failed requests"}));
}

// Calls back into the failure log from inside a line, as a product's log callback may.
class ReenteringSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
public:
    // The base class is given null_mutex because the nested line passes through this same sink
    // again; with a real mutex the second entry would wait for the first for ever.
    explicit ReenteringSink(FailureRunLog& failures) : failures_(failures) {}

protected:
    void sink_it_(const spdlog::details::log_msg&) override {
        // The flag is never reset, so just the first line calls back and the recursion ends at
        // depth two.
        if (!inside_.exchange(true)) failures_.failed("again");
    }
    void flush_() override {}

private:
    FailureRunLog& failures_;
    std::atomic<bool> inside_{false};
};

TEST(FailureRunLogTest, NothingIsLoggedUnderItsLock) {
    LogCapture log(spdlog::level::info);
    // With an interval of 0 ms each failure is due for a report, so the nested call logs too.
    FailureRunLog failures(kTexts, 0ms);
    auto sink = std::make_shared<ReenteringSink>(failures);
    spdlog::default_logger()->sinks().push_back(sink);
    // If the lock were held while logging, the nested call would hang here instead of failing a
    // check.
    failures.failed("first");
    // The sink refers to failures, so it has to leave the logger before failures is destroyed.
    spdlog::default_logger()->sinks().pop_back();
    EXPECT_EQ(failures.runLength(), 2u);
}

}  // namespace
}  // namespace Brannor::Velk
