#pragma once

#include "foundation/IMainLoopWakeup.h"

#include <chrono>
#include <exception>
#include <future>
#include <thread>
#include <type_traits>
#include <utility>

namespace Brannor::Velk {

// The result of work on a thread of its own, or of a future that somebody else fills (the
// transfer's). The worker stores the result first and raises the wake-up after, so that the
// pass of the loop that the wake-up causes finds it ready. Dropping or replacing it waits for its
// worker, which may use what its owner owns.
template <typename Result>
class BackgroundResult {
public:
    BackgroundResult() = default;
    // Nothing to wait for on drop: the future's producer is somebody else's.
    BackgroundResult(std::future<Result> future) noexcept : future_(std::move(future)) {}

    // Runs work() on a new thread; throws std::system_error when there is none to be had.
    template <typename Work>
    static BackgroundResult start(IMainLoopWakeup* wakeup, Work work) {
        std::promise<Result> promise;
        BackgroundResult result(promise.get_future());
        result.worker_ = std::jthread([promise = std::move(promise), wakeup, work = std::move(work)]() mutable {
            try {
                if constexpr (std::is_void_v<Result>) {
                    work();
                    promise.set_value();
                } else {
                    promise.set_value(work());
                }
            } catch (...) {
                try {
                    promise.set_exception(std::current_exception());
                } catch (...) {
                }
            }
            if (wakeup) wakeup->wake();
        });
        return result;
    }

    bool valid() const noexcept { return future_.valid(); }
    // Whether get() returns at once; one without a result to come counts as ready.
    bool isReady() const {
        return !future_.valid() || future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    // Waits for the result and takes it; rethrows what the work threw.
    Result get() { return future_.get(); }

private:
    std::future<Result> future_;
    // Declared last: joined before the future goes.
    std::jthread worker_;
};

}  // namespace Brannor::Velk
