/*
 * Wakes a thread about every 50 ms and, once a ping period has passed, asks the predicate whether
 * to go on: true calls the action, while false or a missing predicate sets the stop flag and ends
 * the loop. stop() sets the same flag from outside.
 */
#include "client/KeepAliveWorker.h"

#include <algorithm>

namespace Brannor::Velk {

KeepAliveWorker::KeepAliveWorker(std::function<void()> action, std::function<bool()> predicate)
    : KeepAliveWorker(std::move(action), std::move(predicate), kPingPeriod) {}

KeepAliveWorker::KeepAliveWorker(std::function<void()> action, std::function<bool()> predicate,
                                 std::chrono::milliseconds pingPeriod)
    : action_(std::move(action)), predicate_(std::move(predicate)), pingPeriod_(pingPeriod) {
    thread_ = std::thread([this] { run(); });
}

KeepAliveWorker::~KeepAliveWorker() { stop(); }

void KeepAliveWorker::stop() {
    stop_.store(true);
    // A stop() called from the action or the predicate runs on the worker itself, which cannot
    // join itself.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void KeepAliveWorker::run() {
    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    Clock::time_point next = last;
    while (!stop_.load()) {
        // 50 ms after the start of this tick; a tick that overran starts the next one now.
        next = std::max(next + kTick, Clock::now());
        std::this_thread::sleep_until(next);
        if (stop_.load()) break;
        if (Clock::now() - last < pingPeriod_) continue;
        if (predicate_ && predicate_()) {
            if (action_) action_();
        } else {
            stop_.store(true);
        }
        // Taken after the action, so the time a slow ping takes does not count towards the next
        // period.
        last = Clock::now();
    }
}

}  // namespace Brannor::Velk
