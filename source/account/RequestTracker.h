#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace Brannor::Velk {

// Counts the requests in flight so that clean-up can cancel them and wait until they have ended.
class RequestTracker : public std::enable_shared_from_this<RequestTracker> {
public:
    class Guard {
    public:
        explicit Guard(std::shared_ptr<RequestTracker> tracker);
        ~Guard();
        Guard(Guard&& other) noexcept = default;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard& operator=(Guard&&) = delete;

    private:
        std::shared_ptr<RequestTracker> tracker_;
    };

    Guard begin();
    bool cancelling() const noexcept { return cancelling_.load(std::memory_order_relaxed); }
    // Asks running requests to stop, waits until none is left, then accepts new ones again.
    void cancelAndWait();
    int inFlight() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    int inFlight_ = 0;
    std::atomic<bool> cancelling_{false};
};

}  // namespace Brannor::Velk
