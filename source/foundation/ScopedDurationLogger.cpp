/*
 * Measures a scope with the steady clock, which setting the system time does not move, and logs at
 * construction and destruction.
 */
#include "ScopedDurationLogger.h"

#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstdio>

namespace Brannor::Velk {

ScopedDurationLogger::ScopedDurationLogger(std::string name)
    : name_(std::move(name)), start_(std::chrono::steady_clock::now()) {
    spdlog::info("{} --- START", name_);
}

ScopedDurationLogger::~ScopedDurationLogger() {
    // A destructor is noexcept by default, so an exception leaving it would end the process.
    try {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
        char buffer[100];
        std::snprintf(buffer, sizeof buffer, "%s --- END: duration %dms", name_.c_str(),
                      static_cast<std::int32_t>(elapsed.count()));
        spdlog::info("{}", buffer);
    } catch (...) {
    }
}

}  // namespace Brannor::Velk
