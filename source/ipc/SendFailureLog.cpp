#include "ipc/SendFailureLog.h"

#include <spdlog/spdlog.h>

namespace Brannor::Velk {

SendFailureLog::SendFailureLog(std::chrono::milliseconds interval, Clock clock, std::string subject)
    : interval_(interval), clock_(std::move(clock)), subject_(std::move(subject)) {}

SendFailureLog::~SendFailureLog() {
    std::lock_guard lock(mutex_);
    reportUnreported();
}

void SendFailureLog::failed(const ErrorCode& error) {
    std::lock_guard lock(mutex_);
    const auto now = clock_();
    if (failures_++ == 0) {
        spdlog::error("{}: {}", subject_, error.toString());
        lastReport_ = now;
        return;
    }
    ++unreported_;
    if (now - lastReport_ < interval_) return;
    spdlog::error("{}: {} ({} failed sends since the last report)", subject_, error.toString(), unreported_);
    unreported_ = 0;
    lastReport_ = now;
}

void SendFailureLog::succeeded() {
    std::lock_guard lock(mutex_);
    if (failures_ == 0) return;
    reportUnreported();
    spdlog::info("Sending IPC messages works again after {} failed sends", failures_);
    failures_ = 0;
}

void SendFailureLog::reportUnreported() {
    if (unreported_ == 0) return;
    spdlog::error("{}: {} more failed sends", subject_, unreported_);
    unreported_ = 0;
}

}  // namespace Brannor::Velk
