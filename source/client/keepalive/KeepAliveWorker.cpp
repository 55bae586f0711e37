#include "client/keepalive/KeepAliveWorker.h"

#include <system_error>

namespace Brannor::Velk {

KeepAliveWorker::KeepAliveWorker(std::function<void()> action, std::function<bool()> predicate,
                                 std::chrono::milliseconds period, std::chrono::milliseconds tick)
    : action_(std::move(action)), predicate_(std::move(predicate)), period_(period), tick_(tick) {
    try {
        thread_ = std::thread([this] { run(); });
        started_ = true;
    } catch (const std::system_error&) {
        stopFlag_ = true;  // no thread: the owner goes on without keep-alive
    }
}

KeepAliveWorker::~KeepAliveWorker() { stop(); }

void KeepAliveWorker::stop() {
    {
        std::lock_guard lock(mutex_);
        stopFlag_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void KeepAliveWorker::run() {
    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    while (!stopFlag_) {
        const Clock::time_point tickEnd = Clock::now() + tick_;
        {
            std::unique_lock lock(mutex_);
            // Stop wakes the wait at once, so joining never waits for a whole tick.
            wake_.wait_until(lock, tickEnd, [this] { return stopFlag_.load(); });
        }
        if (stopFlag_) break;
        if (Clock::now() - last < period_) continue;
        if (predicate_ && predicate_()) {
            if (action_) action_();
        } else {
            stopFlag_ = true;
        }
        last = Clock::now();
    }
}

}  // namespace Brannor::Velk
