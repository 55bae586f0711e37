#include "client/keepalive/KeepAliveWorker.h"

#include <system_error>
#include <vector>

namespace Brannor::Velk {

namespace {

// While a keep-alive thread is inside its action or predicate: the steps deferred there.
thread_local std::vector<std::function<void()>>* deferredSteps = nullptr;

struct DeferringScope {
    explicit DeferringScope(std::vector<std::function<void()>>& steps) { deferredSteps = &steps; }
    ~DeferringScope() { deferredSteps = nullptr; }
    DeferringScope(const DeferringScope&) = delete;
    DeferringScope& operator=(const DeferringScope&) = delete;
};

}  // namespace

KeepAliveWorker::KeepAliveWorker(std::function<void()> action, std::function<bool()> predicate,
                                 std::chrono::milliseconds period, std::chrono::milliseconds tick)
    : state_(std::make_shared<State>()) {
    state_->action = std::move(action);
    state_->predicate = std::move(predicate);
    state_->period = period;
    state_->tick = tick;
    try {
        thread_ = std::thread([state = state_] { run(state); });
        started_ = true;
    } catch (const std::system_error&) {
        state_->stopFlag = true;  // no thread: the owner goes on without keep-alive
    }
}

KeepAliveWorker::~KeepAliveWorker() { stop(); }

void KeepAliveWorker::stop() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopFlag = true;
    }
    state_->wake.notify_all();
    if (!thread_.joinable()) return;
    if (thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    } else {
        thread_.detach();  // it sees the flag once the step that stopped it has returned
    }
}

bool KeepAliveWorker::deferUntilCheckEnds(std::function<void()> step) {
    if (!deferredSteps) return false;
    deferredSteps->push_back(std::move(step));
    return true;
}

void KeepAliveWorker::run(const std::shared_ptr<State>& state) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    while (!state->stopFlag) {
        const Clock::time_point tickEnd = Clock::now() + state->tick;
        {
            std::unique_lock lock(state->mutex);
            // Stop wakes the wait at once, so joining never waits for a whole tick.
            state->wake.wait_until(lock, tickEnd, [&] { return state->stopFlag.load(); });
        }
        if (state->stopFlag) break;
        if (Clock::now() - last < state->period) continue;
        std::vector<std::function<void()>> deferred;
        {
            const DeferringScope deferring(deferred);
            if (state->predicate && state->predicate()) {
                if (state->action) state->action();
            } else {
                state->stopFlag = true;
            }
        }
        last = Clock::now();
        // A step may destroy the worker (and what the action uses): only the state is used after.
        for (auto& step : deferred) {
            try {
                step();
            } catch (...) {
                // A step that fails must not end the thread with std::terminate.
            }
        }
    }
}

}  // namespace Brannor::Velk
