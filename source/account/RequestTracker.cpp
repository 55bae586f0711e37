/*
 * Each guard holds one place in a shared count, and cancelAndWait raises a flag that requests can
 * poll, then sleeps until the count is zero.
 */
#include "account/RequestTracker.h"

namespace Brannor::Velk {

RequestTracker::Guard::Guard(std::shared_ptr<RequestTracker> tracker) : tracker_(std::move(tracker)) {
    std::lock_guard lock(tracker_->mutex_);
    ++tracker_->inFlight_;
}

RequestTracker::Guard::~Guard() {
    // A moved-from guard has no tracker and must not lower the count again.
    if (!tracker_) return;
    std::lock_guard lock(tracker_->mutex_);
    if (--tracker_->inFlight_ == 0) tracker_->idle_.notify_all();
}

RequestTracker::Guard RequestTracker::begin() { return Guard(shared_from_this()); }

void RequestTracker::cancelAndWait() {
    std::unique_lock lock(mutex_);
    cancelling_ = true;
    // The wait releases the mutex, which ending guards need.
    idle_.wait(lock, [this] { return inFlight_ == 0; });
    cancelling_ = false;
}

int RequestTracker::inFlight() const {
    std::lock_guard lock(mutex_);
    return inFlight_;
}

}  // namespace Brannor::Velk
