/*
 * Checks the contract of background tasks that the main loop relies on: the wake-up is raised once
 * and only when the result can be taken, exceptions come back as errors, and a handle's owner
 * waits for its work. WatchedTask looks at the handle at the very moment of the raise, while the
 * second test watches a counter that slow work increases at its end.
 */
#include "RecordingWakeup.h"
#include "account/HttpTypes.h"
#include "foundation/VelkErrorCategory.h"
#include "runtime/BackgroundTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace Brannor::Velk::Testing {
namespace {

using BrannorRuntime::BackgroundResult;
using BrannorRuntime::isReady;
using BrannorRuntime::runInBackground;
using BrannorRuntime::takeResult;
using BrannorRuntime::takeWriteResult;
using namespace std::chrono_literals;

HttpGetResult failedGet() {
    HttpGetResult result;
    result.error = makeVelkCode(VelkGeneralFailure, "no thread");
    return result;
}

// The task's handle as the loop holds it; the wake-up's check looks at it the moment it is
// raised, and waits for the handle to be in place first.
template <typename Result>
struct WatchedTask {
    // First: it outlives the task, which the handle's drop waits for.
    RecordingWakeup wakeup{[this] {
        std::lock_guard lock(mutex);
        return isReady(pending);
    }};
    // Declared before the handle for the same reason as the wake-up: dropping the handle waits for
    // the task, whose wake-up check still locks this mutex.
    std::mutex mutex;
    BackgroundResult<Result> pending;

    template <typename Work>
    void start(Work work) {
        // The task can finish before runInBackground returns. Holding the lock over the assignment
        // makes the wake-up check wait until pending holds the new handle.
        std::lock_guard lock(mutex);
        pending = runInBackground<Result>(wakeup, std::move(work), [] { return Result{}; });
    }
};

TEST(BackgroundTaskTest, TheResultIsReadyWhenTheWakeupIsRaised) {
    WatchedTask<HttpGetResult> answer;
    answer.start([] {
        HttpGetResult result;
        result.body = "answer";
        return result;
    });
    // Comparing the whole vector checks two things at once: the number of raises and that the
    // handle was ready at each.
    EXPECT_EQ(answer.wakeup.waitForRaises(1), std::vector<bool>{true}) << "raised once, with the result in";
    EXPECT_EQ(takeResult(answer.pending).body, "answer");

    WatchedTask<HttpGetResult> thrown;
    thrown.start([]() -> HttpGetResult { throw std::runtime_error("disk gone"); });
    EXPECT_EQ(thrown.wakeup.waitForRaises(1), std::vector<bool>{true}) << "an exception is a result too";
    const HttpGetResult failed = takeResult(thrown.pending);
    EXPECT_TRUE(failed.error.failed());
    EXPECT_NE(failed.error.toString().find("disk gone"), std::string::npos) << failed.error.toString();

    WatchedTask<ErrorCode> write;
    write.start([] { return makeVelkCode(VelkGeneralFailure, "full"); });
    EXPECT_EQ(write.wakeup.waitForRaises(1), std::vector<bool>{true});
    EXPECT_EQ(takeWriteResult(write.pending).message, "full");
    // Taking empties the handle, and a second take gives an error instead of blocking or throwing.
    EXPECT_EQ(takeWriteResult(write.pending).message, "no result") << "taken once";
}

TEST(BackgroundTaskTest, DroppingOrReplacingTheHandleWaitsForTheWork) {
    RecordingWakeup wakeup;
    std::atomic<int> finished{0};
    auto slowWork = [&finished] {
        std::this_thread::sleep_for(50ms);
        // Counted after the sleep, so the number shows work that has ended, not work that has
        // begun.
        ++finished;
        return HttpGetResult{};
    };
    {
        BackgroundResult<HttpGetResult> pending = runInBackground<HttpGetResult>(wakeup, slowWork, failedGet);
        EXPECT_FALSE(isReady(pending));
    }
    EXPECT_EQ(finished.load(), 1) << "the work may use what its owner owns: the drop waits for it";

    BackgroundResult<HttpGetResult> pending = runInBackground<HttpGetResult>(wakeup, slowWork, failedGet);
    // The new task is started first, then the assignment drops the old handle and blocks until its
    // work ends. The new work does not count, so the 2 can only come from the slow one.
    pending = runInBackground<HttpGetResult>(wakeup, [] { return HttpGetResult{}; }, failedGet);
    EXPECT_EQ(finished.load(), 2) << "replaced: the old work has ended";

    BackgroundResult<HttpGetResult> none;
    EXPECT_TRUE(isReady(none)) << "nothing to come counts as ready";
    EXPECT_EQ(takeResult(none).error.message, "no result");
}

}  // namespace
}  // namespace Brannor::Velk::Testing
