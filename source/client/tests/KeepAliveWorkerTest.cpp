/*
 * Drives the keep-alive worker with counting lambdas: a check precedes each action, a failed check
 * ends the worker, stop cuts a long period short, and a step deferred from the action runs on the
 * same thread once the action has returned. Counters and flags are atomic because the worker's
 * thread writes them while the test's thread polls.
 */
#include "WaitUntil.h"
#include "client/keepalive/KeepAliveWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace Brannor::Velk;
using Brannor::Velk::Testing::waitUntil;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(KeepAliveWorkerTest, RunsTheActionEachPeriodWhileThePredicateHolds) {
    std::atomic<int> actions{0};
    std::atomic<int> checks{0};
    const auto start = Clock::now();
    KeepAliveWorker worker([&] { ++actions; }, [&] { ++checks; return true; }, 200ms, 10ms);
    ASSERT_TRUE(worker.started());
    ASSERT_TRUE(waitUntil([&] { return actions >= 3; }, 20s));
    // Not before the first period, and never more often than once per period.
    const auto elapsed = Clock::now() - start;
    // The clock starts before the worker, so three periods take at least 600 ms. The division
    // below rounds down: 650 ms allow 3 actions, a fourth needs 800.
    EXPECT_GE(elapsed, 600ms);
    EXPECT_LE(actions.load(), static_cast<int>(elapsed / 200ms));
    EXPECT_EQ(checks.load(), actions.load());
}

TEST(KeepAliveWorkerTest, EndsAtTheFirstCheckThatFails) {
    std::atomic<int> actions{0};
    std::atomic<int> checks{0};
    KeepAliveWorker worker([&] { ++actions; }, [&] { ++checks; return false; }, 50ms, 5ms);
    ASSERT_TRUE(waitUntil([&] { return worker.stopped(); }, 20s));
    // Leaves time for four more periods, in which a second check or a late action would show in
    // the counts.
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
    EXPECT_LT(Clock::now() - start, 5s);  // not the 45 s period
    worker.reset();
    EXPECT_EQ(0, actions.load());
}

TEST(KeepAliveWorkerTest, AStepDeferredFromTheActionRunsAfterItAndMayEndTheWorker) {
    EXPECT_FALSE(KeepAliveWorker::deferUntilCheckEnds([] {}));  // not on a keep-alive thread
    std::unique_ptr<KeepAliveWorker> worker;
    std::atomic<bool> ready{false};
    std::atomic<bool> inAction{false};
    std::atomic<bool> ranAfterTheAction{false};
    std::atomic<bool> sameThread{false};
    std::atomic<bool> ended{false};
    worker = std::make_unique<KeepAliveWorker>(
        [&] {
            // The worker's thread may get here before the assignment to worker is complete. Until
            // ready is set it does nothing, so the reset below acts on the finished pointer.
            if (!ready) return;
            inAction = true;
            const std::thread::id actionThread = std::this_thread::get_id();
            // The thread id is captured by value, since this local is gone when the step runs. A
            // step run at once would still find inAction true and fail the test.
            const bool deferred = KeepAliveWorker::deferUntilCheckEnds([&, actionThread] {
                ranAfterTheAction = !inAction;
                sameThread = std::this_thread::get_id() == actionThread;
                worker.reset();  // on its own thread: let go, not joined
                ended = true;
            });
            EXPECT_TRUE(deferred);
            inAction = false;
        },
        [] { return true; }, 20ms, 5ms);
    ready = true;
    ASSERT_TRUE(waitUntil([&] { return ended.load(); }, 20s));
    EXPECT_TRUE(ranAfterTheAction);
    EXPECT_TRUE(sameThread);
    EXPECT_EQ(nullptr, worker);
}
