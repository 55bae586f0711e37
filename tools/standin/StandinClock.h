#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <optional>

namespace Brannor::Velk::Standin {

// The time of the stand-in's services (token issue and expiry times, request stamps). It follows the
// system clock until a test sets it through "/_control/clock"; routes read it with nowSeconds().
class StandinClock {
public:
    // Seconds since the Unix epoch.
    std::int64_t nowSeconds() const;
    // The clock shows seconds from now on: standing still, or running on from there.
    void set(std::int64_t seconds, bool running);
    void advance(std::int64_t seconds);
    // Back to the system clock.
    void reset();
    // {"now", "running", "set"}
    nlohmann::json toJson() const;

private:
    static std::int64_t systemSeconds();

    mutable std::mutex mutex_;
    std::int64_t offsetSeconds_ = 0;
    std::optional<std::int64_t> fixedSeconds_;
};

}  // namespace Brannor::Velk::Standin
