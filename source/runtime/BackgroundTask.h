#pragma once

#include "foundation/MainLoopWakeup.h"
#include "foundation/VelkErrorCategory.h"

#include <spdlog/spdlog.h>

#include <chrono>

#include <exception>
#include <future>
#include <utility>

namespace BrannorRuntime {

// Runs work on a thread of its own and hands back its future; dropping the future waits for the
// work. When no thread can be started, the future holds onFailure() at once. The main loop is
// woken as the work ends (the result is stored just after: the loop polls while work runs).
template <typename Result, typename Work, typename OnFailure>
std::future<Result> runInBackground(Work work, OnFailure onFailure) {
    try {
        return std::async(std::launch::async, [work = std::move(work)]() mutable {
            struct WakeWhenDone {
                ~WakeWhenDone() { Brannor::Velk::wakeMainLoop(); }
            } wake;
            return work();
        });
    } catch (const std::exception& e) {
        spdlog::error("Could not start a background task: {}", e.what());
        std::promise<Result> failed;
        failed.set_value(onFailure());
        return failed.get_future();
    }
}

// Whether the result can be taken without waiting; a future without a state counts as ready.
template <typename Result>
bool isReady(const std::future<Result>& future) {
    return !future.valid() || future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// The result of a ready future; a future without a state, or one that holds an exception, gives a
// general failure instead.
template <typename Result>
Result takeResult(std::future<Result>& future) {
    Result failed;
    if (!future.valid()) {
        failed.error = Brannor::Velk::makeVelkCode(Brannor::Velk::VelkGeneralFailure, "no result");
        return failed;
    }
    try {
        return future.get();
    } catch (const std::exception& e) {
        failed.error = Brannor::Velk::makeVelkError(e, "no result", "background task");
        return failed;
    }
}

// The same for a task that yields an ErrorCode.
inline Brannor::Velk::ErrorCode takeWriteResult(std::future<Brannor::Velk::ErrorCode>& future) {
    if (!future.valid()) return Brannor::Velk::makeVelkCode(Brannor::Velk::VelkGeneralFailure, "no result");
    try {
        return future.get();
    } catch (const std::exception& e) {
        return Brannor::Velk::makeVelkError(e, "no result", "background task");
    }
}

}  // namespace BrannorRuntime
