/*
 * Thins out log lines for repeated send failures. failures_ counts the whole streak until a
 * success, unreported_ just those since the last line.
 */
#include "ipc/SendFailureLog.h"

#include <spdlog/spdlog.h>

#include <utility>

namespace Brannor::Velk {

SendFailureLog::SendFailureLog(std::chrono::milliseconds interval, Clock clock, std::string link)
    : link_(link.empty() ? std::string() : " " + link), interval_(interval), clock_(std::move(clock)) {}

SendFailureLog::~SendFailureLog() { reportUnreported(); }

void SendFailureLog::failed(const ErrorCode& error) {
    const auto now = clock_();
    if (failures_++ == 0) {
        spdlog::error("Problem sending IPC message{}: {}", link_, error.toString());
        lastReport_ = now;
        return;
    }
    ++unreported_;
    // With a 5000 ms interval and failures at 0, 1000 and 5000 ms, the first is logged, the second
    // only counted, and the third logs a count of 2.
    if (now - lastReport_ < interval_) return;
    spdlog::error("Problem sending IPC message{}: {} ({} failed sends since the last report)", link_,
                  error.toString(), unreported_);
    unreported_ = 0;
    lastReport_ = now;
}

void SendFailureLog::succeeded() {
    if (failures_ == 0) return;
    // Leftover failures are logged before the recovery line, which gives the streak's total.
    reportUnreported();
    spdlog::info("Sending IPC messages{} works again after {} failed sends", link_, failures_);
    failures_ = 0;
}

void SendFailureLog::reportUnreported() {
    if (unreported_ == 0) return;
    spdlog::error("Problem sending IPC message{}: {} more failed sends", link_, unreported_);
    unreported_ = 0;
}

}  // namespace Brannor::Velk
