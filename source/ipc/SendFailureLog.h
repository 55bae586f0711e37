#pragma once

#include "foundation/ErrorCode.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace Brannor::Velk {

inline constexpr std::chrono::milliseconds kSendFailureReportInterval{5000};

// Keeps a link whose sends keep failing (a peer that stopped answering) from filling the log: the
// first failure is logged, then at most one line with the count per interval, until a send succeeds
// again. The lines begin with the subject. Thread-safe.
class SendFailureLog {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit SendFailureLog(std::chrono::milliseconds interval = kSendFailureReportInterval,
                            Clock clock = &std::chrono::steady_clock::now,
                            std::string subject = "Problem sending IPC message");
    ~SendFailureLog();
    SendFailureLog(const SendFailureLog&) = delete;
    SendFailureLog& operator=(const SendFailureLog&) = delete;

    void failed(const ErrorCode& error);
    void succeeded();

private:
    void reportUnreported();  // with mutex_ held

    std::chrono::milliseconds interval_;
    Clock clock_;
    std::string subject_;
    std::mutex mutex_;
    std::uint64_t failures_ = 0;
    std::uint64_t unreported_ = 0;
    std::chrono::steady_clock::time_point lastReport_;
};

}  // namespace Brannor::Velk
