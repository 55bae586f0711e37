#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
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
    // On its own thread (from a deferred step) the thread is let go: it ends by itself.
    ~KeepAliveWorker();
    KeepAliveWorker(const KeepAliveWorker&) = delete;
    KeepAliveWorker& operator=(const KeepAliveWorker&) = delete;

    // Sets the stop flag and joins the thread (lets it go on the thread itself); a second call
    // does nothing more.
    void stop();
    // Whether the thread could be started.
    bool started() const { return started_; }
    // Whether the stop flag is set (by stop or by a failed predicate).
    bool stopped() const { return state_->stopFlag.load(); }

    // From inside the action or the predicate, on a keep-alive thread: step runs on that thread
    // once they have returned, and may destroy any worker, that thread's own included. Elsewhere:
    // false, and nothing is kept.
    static bool deferUntilCheckEnds(std::function<void()> step);

private:
    // What the thread uses: shared, so the thread may end after its worker has gone.
    struct State {
        std::function<void()> action;
        std::function<bool()> predicate;
        std::chrono::milliseconds period;
        std::chrono::milliseconds tick;
        std::atomic<bool> stopFlag{false};
        std::mutex mutex;
        std::condition_variable wake;
    };
    static void run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
    bool started_ = false;
    std::thread thread_;
};

}  // namespace Brannor::Velk
