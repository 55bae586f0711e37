#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace Brannor::Velk {

inline constexpr std::chrono::milliseconds kKeepAliveTick{50};
inline constexpr std::chrono::milliseconds kKeepAlivePeriod{45000};

// A thread that runs an action every period while a predicate holds, testing each tick. It ends
// by itself at the first check whose predicate is false.
class KeepAliveWorker {
public:
    KeepAliveWorker(std::function<void()> action, std::function<bool()> predicate,
                    std::chrono::milliseconds period = kKeepAlivePeriod,
                    std::chrono::milliseconds tick = kKeepAliveTick);
    ~KeepAliveWorker();
    KeepAliveWorker(const KeepAliveWorker&) = delete;
    KeepAliveWorker& operator=(const KeepAliveWorker&) = delete;

    // Sets the stop flag and joins the thread; a second call does nothing more.
    void stop();
    // Whether the thread could be started.
    bool started() const { return started_; }
    // Whether the stop flag is set (by stop or by a failed predicate).
    bool stopped() const { return stopFlag_.load(); }

private:
    void run();

    std::function<void()> action_;
    std::function<bool()> predicate_;
    std::chrono::milliseconds period_;
    std::chrono::milliseconds tick_;
    std::atomic<bool> stopFlag_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool started_ = false;
    std::thread thread_;
};

}  // namespace Brannor::Velk
