#include "client/corlin/ForwardingSink.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace Brannor::Velk {

std::int32_t productLogLevel(spdlog::level::level_enum level) {
    switch (level) {
    case spdlog::level::debug: return 0;
    case spdlog::level::warn: return 2;
    case spdlog::level::err: return 3;
    default: return 1;
    }
}

void ForwardingSink::log(const spdlog::details::log_msg& message) {
    std::lock_guard lock(mutex_);
    if (targets_.empty()) return;
    const std::string text(message.payload.data(), message.payload.size());
    const std::int64_t seconds =
        std::chrono::duration_cast<std::chrono::seconds>(message.time.time_since_epoch()).count();
    const std::int32_t level = productLogLevel(message.level);
    for (IClientLogCallback* target : targets_) {
        (void)target->onLogMessage(seconds, message.source.filename, message.source.line, message.source.funcname,
                                   level, text.c_str());
    }
}

void ForwardingSink::addTarget(IClientLogCallback* target) {
    std::lock_guard lock(mutex_);
    if (std::find(targets_.begin(), targets_.end(), target) == targets_.end()) targets_.push_back(target);
}

void ForwardingSink::removeTarget(IClientLogCallback* target) {
    std::lock_guard lock(mutex_);
    if (auto it = std::find(targets_.begin(), targets_.end(), target); it != targets_.end()) targets_.erase(it);
}

std::size_t ForwardingSink::targetCount() const {
    std::lock_guard lock(mutex_);
    return targets_.size();
}

}  // namespace Brannor::Velk
