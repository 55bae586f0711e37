#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace Brannor::Velk {

// Pings the service from a thread of its own: every tick it checks whether a ping period has passed
// since the last ping; then it calls the action while the predicate holds, and ends for good at the
// first check that finds the predicate false.
class KeepAliveWorker {
public:
    static constexpr std::chrono::milliseconds kTick{50};
    static constexpr std::chrono::seconds kPingPeriod{45};

    KeepAliveWorker(std::function<void()> action, std::function<bool()> predicate);
    // For tests: another ping period.
    KeepAliveWorker(std::function<void()> action, std::function<bool()> predicate,
                    std::chrono::milliseconds pingPeriod);
    ~KeepAliveWorker();
    KeepAliveWorker(const KeepAliveWorker&) = delete;
    KeepAliveWorker& operator=(const KeepAliveWorker&) = delete;

    // Sets the stop flag and joins the thread; a second call does nothing more.
    void stop();
    bool stopped() const { return stop_.load(); }

private:
    void run();

    std::function<void()> action_;
    std::function<bool()> predicate_;
    std::chrono::milliseconds pingPeriod_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace Brannor::Velk
