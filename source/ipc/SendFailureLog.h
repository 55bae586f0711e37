#pragma once

#include "foundation/ErrorCode.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace Brannor::Velk {

inline constexpr std::chrono::milliseconds kSendFailureReportInterval{5000};

// Keeps a link whose sends keep failing (a peer that stopped answering or reading) from filling the
// log: the first failure is logged, then at most one line with the count per interval, until a send
// succeeds again. The link's name ("to the desktop app") goes into every line; without one the
// lines read "Problem sending IPC message: ...". One thread only.
class SendFailureLog {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit SendFailureLog(std::chrono::milliseconds interval = kSendFailureReportInterval,
                            Clock clock = &std::chrono::steady_clock::now, std::string link = {});
    ~SendFailureLog();
    SendFailureLog(const SendFailureLog&) = delete;
    SendFailureLog& operator=(const SendFailureLog&) = delete;

    void failed(const ErrorCode& error);
    void succeeded();

private:
    void reportUnreported();

    std::string link_;  // with its leading blank
    std::chrono::milliseconds interval_;
    Clock clock_;
    std::uint64_t failures_ = 0;
    std::uint64_t unreported_ = 0;
    std::chrono::steady_clock::time_point lastReport_;
};

}  // namespace Brannor::Velk
