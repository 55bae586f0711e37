#include "client/keepalive/KeepAliveWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Brannor::Velk;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

}  // namespace

TEST(KeepAliveWorkerTest, RunsTheActionEachPeriodWhileThePredicateHolds) {
    std::atomic<int> actions{0};
    std::atomic<int> checks{0};
    const auto start = Clock::now();
    KeepAliveWorker worker([&] { ++actions; }, [&] { ++checks; return true; }, 200ms, 10ms);
    ASSERT_TRUE(worker.started());
    ASSERT_TRUE(waitFor([&] { return actions >= 3; }, 20s));
    // Not before the first period, and never more often than once per period.
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, 600ms);
    EXPECT_LE(actions.load(), static_cast<int>(elapsed / 200ms));
    EXPECT_EQ(checks.load(), actions.load());
}

TEST(KeepAliveWorkerTest, EndsAtTheFirstCheckThatFails) {
    std::atomic<int> actions{0};
    std::atomic<int> checks{0};
    KeepAliveWorker worker([&] { ++actions; }, [&] { ++checks; return false; }, 50ms, 5ms);
    ASSERT_TRUE(waitFor([&] { return worker.stopped(); }, 20s));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(1, checks.load());
    EXPECT_EQ(0, actions.load());
}

TEST(KeepAliveWorkerTest, StopJoinsAtOnce) {
    std::atomic<int> actions{0};
    auto worker = std::make_unique<KeepAliveWorker>([&] { ++actions; }, [] { return true; }, 45s, 50ms);
    std::this_thread::sleep_for(20ms);
    const auto start = Clock::now();
    worker->stop();
    worker->stop();
    EXPECT_LT(Clock::now() - start, 200ms);
    worker.reset();
    EXPECT_EQ(0, actions.load());
}
