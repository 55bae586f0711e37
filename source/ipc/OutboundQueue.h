#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>

namespace Brannor::Velk {

// How much a peer may fall behind before it is taken for gone. Generous for every peer that reads:
// a product's results and the desktop app's pushes are a few hundred bytes each, so 8 MiB holds tens
// of thousands of them, and a peer that reads at all takes a message within milliseconds. A peer
// that takes nothing for 30 s, or lets 8 MiB pile up, costs its holder memory for nobody. The age
// counts from the peer's last take, not from the oldest message: a busy peer working through a long
// queue keeps taking, and is not gone however long the queue takes.
struct OutboundBounds {
    std::size_t maxBytes = 8 * 1024 * 1024;
    std::chrono::milliseconds maxAge{30'000};
};

// The messages one peer has not taken yet, in the order they were sent. Not thread-safe: its owner
// guards it.
class OutboundQueue {
public:
    using Clock = std::chrono::steady_clock;

    explicit OutboundQueue(OutboundBounds bounds = {}) : bounds_(bounds) {}

    void push(std::string text, Clock::time_point now);
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    std::size_t bytes() const { return bytes_; }
    const std::string& front() const { return entries_.front(); }
    // The peer has taken the front message.
    void pop(Clock::time_point now);
    // Whether the queue holds more than its bytes, or the peer has taken nothing for longer than its age.
    bool isPastBound(Clock::time_point now) const;
    // Since when the peer has taken nothing of what is held, and when that passes the age bound;
    // nothing while empty.
    std::optional<Clock::time_point> waitingSince() const;
    std::optional<Clock::time_point> expiry() const;
    // Empties the queue and says how much it held.
    struct Dropped {
        std::size_t messages = 0;
        std::size_t bytes = 0;
        // "3 held messages (120 bytes)", as the log lines about a drop say it.
        std::string held() const;
    };
    Dropped clear();
    const OutboundBounds& bounds() const { return bounds_; }

private:
    OutboundBounds bounds_;
    std::deque<std::string> entries_;
    std::size_t bytes_ = 0;
    Clock::time_point waitingSince_{};
};

}  // namespace Brannor::Velk
