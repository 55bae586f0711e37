#pragma once

#include "foundation/IMainLoopWakeup.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace Brannor::Velk::Testing {

// A main-loop wake-up that records its raises. With a check, every raise runs it on the raising
// thread, at the moment of the raise, and keeps what it found.
class RecordingWakeup final : public IMainLoopWakeup {
public:
    RecordingWakeup() = default;
    explicit RecordingWakeup(std::function<bool()> check) : check_(std::move(check)) {}

    void wake() noexcept override {
        bool found = true;
        try {
            if (check_) found = check_();
        } catch (...) {
            found = false;
        }
        std::lock_guard lock(mutex_);
        found_.push_back(found);
        raised_.notify_all();
    }

    std::size_t raises() const {
        std::lock_guard lock(mutex_);
        return found_.size();
    }

    // What the check found at each raise, once raised count times; fewer when the limit passes.
    std::vector<bool> waitForRaises(std::size_t count,
                                    std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
        std::unique_lock lock(mutex_);
        raised_.wait_for(lock, limit, [&] { return found_.size() >= count; });
        return found_;
    }

private:
    std::function<bool()> check_;
    mutable std::mutex mutex_;
    mutable std::condition_variable raised_;
    std::vector<bool> found_;
};

}  // namespace Brannor::Velk::Testing
