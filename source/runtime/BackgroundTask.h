#pragma once

#include "foundation/BackgroundResult.h"
#include "foundation/IMainLoopWakeup.h"
#include "foundation/VelkErrorCategory.h"

#include <spdlog/spdlog.h>

#include <exception>
#include <future>
#include <utility>

namespace BrannorRuntime {

template <typename Result>
using BackgroundResult = Brannor::Velk::BackgroundResult<Result>;

// Runs work on a thread of its own; dropping what it returns waits for the work. The result is
// stored before the main loop is woken, so the pass that follows finds it. When no thread can be
// started, onFailure() is the result at once.
template <typename Result, typename Work, typename OnFailure>
BackgroundResult<Result> runInBackground(Brannor::Velk::IMainLoopWakeup& wakeup, Work work, OnFailure onFailure) {
    try {
        return BackgroundResult<Result>::start(&wakeup, std::move(work));
    } catch (const std::exception& e) {
        spdlog::error("Could not start a background task: {}", e.what());
        std::promise<Result> failed;
        failed.set_value(onFailure());
        wakeup.wake();
        return failed.get_future();
    }
}

// Whether the result can be taken without waiting; one without a result to come counts as ready.
template <typename Result>
bool isReady(const BackgroundResult<Result>& pending) {
    return pending.isReady();
}

// The result of a ready task; one without a result, or one that holds an exception, gives a
// general failure instead.
template <typename Result>
Result takeResult(BackgroundResult<Result>& pending) {
    Result failed;
    if (!pending.valid()) {
        failed.error = Brannor::Velk::makeVelkCode(Brannor::Velk::VelkGeneralFailure, "no result");
        return failed;
    }
    try {
        return pending.get();
    } catch (const std::exception& e) {
        failed.error = Brannor::Velk::makeVelkError(e, "no result", "background task");
        return failed;
    }
}

// The same for a task that yields an ErrorCode.
inline Brannor::Velk::ErrorCode takeWriteResult(BackgroundResult<Brannor::Velk::ErrorCode>& pending) {
    if (!pending.valid()) return Brannor::Velk::makeVelkCode(Brannor::Velk::VelkGeneralFailure, "no result");
    try {
        return pending.get();
    } catch (const std::exception& e) {
        return Brannor::Velk::makeVelkError(e, "no result", "background task");
    }
}

}  // namespace BrannorRuntime
