#pragma once

#include <chrono>
#include <string>

namespace Brannor::Velk {

// Logs "<name> --- START" now and "<name> --- END: duration <n>ms" when it goes out of scope.
class ScopedDurationLogger {
public:
    explicit ScopedDurationLogger(std::string name);
    ~ScopedDurationLogger();
    ScopedDurationLogger(const ScopedDurationLogger&) = delete;
    ScopedDurationLogger& operator=(const ScopedDurationLogger&) = delete;

private:
    std::string name_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace Brannor::Velk
