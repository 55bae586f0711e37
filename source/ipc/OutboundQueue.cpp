/*
 * Holds messages in order with a running byte total and the time the current wait began. That time
 * restarts on a push into an empty queue and on each pop, and the age checks measure from it.
 */
#include "ipc/OutboundQueue.h"

#include <utility>

namespace Brannor::Velk {

void OutboundQueue::push(std::string text, Clock::time_point now) {
    if (entries_.empty()) waitingSince_ = now;
    bytes_ += text.size();
    entries_.push_back(std::move(text));
}

void OutboundQueue::pop(Clock::time_point now) {
    // Needs a non-empty queue; the size must be read before the entry goes.
    bytes_ -= entries_.front().size();
    entries_.pop_front();
    waitingSince_ = now;
}

bool OutboundQueue::isPastBound(Clock::time_point now) const {
    if (entries_.empty()) return false;
    // Exactly maxBytes or exactly maxAge is still within bounds.
    return bytes_ > bounds_.maxBytes || now - waitingSince_ > bounds_.maxAge;
}

std::optional<OutboundQueue::Clock::time_point> OutboundQueue::waitingSince() const {
    if (entries_.empty()) return std::nullopt;
    return waitingSince_;
}

std::optional<OutboundQueue::Clock::time_point> OutboundQueue::expiry() const {
    if (entries_.empty()) return std::nullopt;
    return waitingSince_ + bounds_.maxAge;
}

std::string OutboundQueue::Dropped::held() const {
    return std::to_string(messages) + " held messages (" + std::to_string(bytes) + " bytes)";
}

OutboundQueue::Dropped OutboundQueue::clear() {
    const Dropped dropped{entries_.size(), bytes_};
    entries_.clear();
    // waitingSince_ can stay as it is, since the next push sets it anew.
    bytes_ = 0;
    return dropped;
}

}  // namespace Brannor::Velk
