/*
 * Keeps a settable time as one of two states under a mutex: a fixed second that stands still, or
 * an offset added to the running system clock.
 */
#include "StandinClock.h"

#include <chrono>

namespace Brannor::Velk::Standin {

std::int64_t StandinClock::systemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::int64_t StandinClock::nowSeconds() const {
    std::lock_guard lock(mutex_);
    return fixedSeconds_ ? *fixedSeconds_ : systemSeconds() + offsetSeconds_;
}

void StandinClock::set(std::int64_t seconds, bool running) {
    std::lock_guard lock(mutex_);
    if (running) {
        fixedSeconds_.reset();
        // Storing the difference lets the time run on: set to 5000 at system second 1000, the
        // offset is 4000, and ten seconds later the clock shows 5010.
        offsetSeconds_ = seconds - systemSeconds();
    } else {
        fixedSeconds_ = seconds;
        offsetSeconds_ = 0;
    }
}

void StandinClock::advance(std::int64_t seconds) {
    std::lock_guard lock(mutex_);
    if (fixedSeconds_) *fixedSeconds_ += seconds;
    else offsetSeconds_ += seconds;
}

void StandinClock::reset() {
    std::lock_guard lock(mutex_);
    fixedSeconds_.reset();
    offsetSeconds_ = 0;
}

nlohmann::json StandinClock::toJson() const {
    std::lock_guard lock(mutex_);
    // Worked out here because nowSeconds() would lock the non-recursive mutex_ a second time.
    const std::int64_t now = fixedSeconds_ ? *fixedSeconds_ : systemSeconds() + offsetSeconds_;
    return {{"now", now}, {"running", !fixedSeconds_}, {"set", fixedSeconds_ || offsetSeconds_ != 0}};
}

}  // namespace Brannor::Velk::Standin
