/*
 * Condenses repeated failures into few log lines. The methods that log gather their lines under
 * mutex_ and write them after releasing it. failures_ counts the whole run, unreported_ the part
 * that no line has covered yet.
 */
#include "ipc/FailureRunLog.h"

#include <spdlog/spdlog.h>

#include <utility>

namespace Brannor::Velk {

FailureRunLog::FailureRunLog(Texts texts, std::chrono::milliseconds interval, Clock clock)
    : texts_(std::move(texts)), interval_(interval), clock_(std::move(clock)) {}

FailureRunLog::~FailureRunLog() { reportCounted(); }

void FailureRunLog::reportCounted() {
    std::vector<Line> lines;
    {
        std::lock_guard lock(mutex_);
        takeUnreported(lines);
    }
    write(lines);
}

void FailureRunLog::failed(const std::string& failure) {
    std::vector<Line> lines;
    {
        std::lock_guard lock(mutex_);
        const auto now = clock_();
        if (failures_++ == 0) {
            lines.push_back({true, failure});
            lastReport_ = now;
        } else if (++unreported_; now - lastReport_ >= interval_) {
            // The count includes this failure: with a 5000 ms interval and failures at 0, 1000,
            // 2000 and 6000 ms, the first is logged in full and the last reports 3.
            lines.push_back({true, failure + " (" + std::to_string(unreported_) + " " + texts_.unit +
                                       " since the last report)"});
            unreported_ = 0;
            lastReport_ = now;
        }
    }
    write(lines);
}

void FailureRunLog::succeeded() {
    std::vector<Line> lines;
    {
        std::lock_guard lock(mutex_);
        if (failures_ == 0) return;
        // The leftover count goes before the recovery line: three quick failures give "2 more",
        // then "after 3".
        takeUnreported(lines);
        lines.push_back({false, texts_.recovered + " after " + std::to_string(failures_) + " " + texts_.unit});
        failures_ = 0;
    }
    write(lines);
}

std::uint64_t FailureRunLog::runLength() const {
    std::lock_guard lock(mutex_);
    return failures_;
}

// Leaves failures_ and lastReport_ alone, so the run continues after reportCounted.
void FailureRunLog::takeUnreported(std::vector<Line>& lines) {
    if (unreported_ == 0) return;
    lines.push_back({true, texts_.summaryPrefix + std::to_string(unreported_) + " more " + texts_.unit});
    unreported_ = 0;
}

void FailureRunLog::write(const std::vector<Line>& lines) {
    for (const Line& line : lines) {
        if (line.error)
            spdlog::error("{}", line.text);
        else
            spdlog::info("{}", line.text);
    }
}

}  // namespace Brannor::Velk
