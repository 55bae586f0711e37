#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace Brannor::Velk {

inline constexpr std::chrono::milliseconds kFailureRunReportInterval{5000};

// Keeps a run of failures of one kind (sends to a peer that went, requests a busy service cannot
// take) from filling the log: the first failure of a run is logged in full, later ones only as a
// count, at most one line per interval, and the end of the run once with the total. Thread-safe;
// nothing is logged under its lock, so a log sink that calls back in cannot deadlock.
class FailureRunLog {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // The words of the lines: the count lines read "<summaryPrefix><n> more <unit>", the end of a
    // run "<recovered> after <n> <unit>", a report within a run "<failure> (<n> <unit> since the last report)".
    struct Texts {
        std::string summaryPrefix;
        std::string unit;
        std::string recovered;
    };

    explicit FailureRunLog(Texts texts, std::chrono::milliseconds interval = kFailureRunReportInterval,
                           Clock clock = &std::chrono::steady_clock::now);
    // Reports what was counted and not yet logged (as reportCounted).
    ~FailureRunLog();
    FailureRunLog(const FailureRunLog&) = delete;
    FailureRunLog& operator=(const FailureRunLog&) = delete;

    // failure is the complete error line of this failure.
    void failed(const std::string& failure);
    void succeeded();
    // Logs the count of the failures not logged yet, if any: for an owner whose log ends.
    void reportCounted();
    // Failures of the current run; 0 when the last call worked.
    std::uint64_t runLength() const;

private:
    struct Line {
        bool error;
        std::string text;
    };
    static void write(const std::vector<Line>& lines);
    void takeUnreported(std::vector<Line>& lines);  // with mutex_ held

    const Texts texts_;
    const std::chrono::milliseconds interval_;
    const Clock clock_;
    mutable std::mutex mutex_;
    std::uint64_t failures_ = 0;
    std::uint64_t unreported_ = 0;
    std::chrono::steady_clock::time_point lastReport_;
};

}  // namespace Brannor::Velk
