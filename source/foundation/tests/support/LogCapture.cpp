/*
 * Puts an in-memory sink behind spdlog's default logger and answers questions about what reached
 * it. The sink holds the only store; entries() copies it under the sink's mutex, and the searches
 * work on such a copy, so each call sees one moment while other threads go on logging. Captures
 * that overlap must end in reverse order, because each puts back the logger it found at its start.
 */
#include "LogCapture.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>

namespace Brannor::Velk::Testing {

// The messages without any pattern, so that the tests see what the code wrote.
class LogCapture::Sink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<std::pair<spdlog::level::level_enum, std::string>> entries() {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

protected:
    // base_sink calls this with mutex_ already held, so taking the lock here would deadlock. The
    // payload is only a view into the message, hence the copy into a string.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        entries_.emplace_back(msg.level, std::string(msg.payload.data(), msg.payload.size()));
    }
    void flush_() override {}

private:
    std::vector<std::pair<spdlog::level::level_enum, std::string>> entries_;
};

LogCapture::LogCapture(spdlog::level::level_enum minimumLevel)
    : sink_(std::make_shared<Sink>()), previous_(spdlog::default_logger()) {
    auto logger = std::make_shared<spdlog::logger>("capture", sink_);
    // On the logger, not the sink: code under test may change the default logger's level.
    logger->set_level(minimumLevel);
    // previous_ was fetched in the initialiser list, before this swap; fetched later, it would be
    // the capture logger itself.
    spdlog::set_default_logger(logger);
}

LogCapture::~LogCapture() { spdlog::set_default_logger(previous_); }

std::vector<std::pair<spdlog::level::level_enum, std::string>> LogCapture::entries() const { return sink_->entries(); }

std::vector<std::string> LogCapture::lines() const {
    std::vector<std::string> result;
    for (const auto& [level, message] : entries()) {
        const auto name = spdlog::level::to_string_view(level);
        // A warning with the text "disk low" becomes "warning|disk low".
        result.push_back(std::string(name.data(), name.size()) + "|" + message);
    }
    return result;
}

std::string LogCapture::text() const {
    std::string result;
    for (const auto& line : lines()) result += line + "\n";
    return result;
}

bool LogCapture::contains(const std::string& line) const { return count(line) > 0; }

std::size_t LogCapture::count(const std::string& line) const {
    const auto all = lines();
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), line));
}

bool LogCapture::contains(spdlog::level::level_enum level, const std::string& message) const {
    return indexOf(level, message) >= 0;
}

// The message must match in full. Comparing two indexes shows which message came first.
int LogCapture::indexOf(spdlog::level::level_enum level, const std::string& message) const {
    const auto all = entries();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].first == level && all[i].second == message) return static_cast<int>(i);
    }
    return -1;
}

bool LogCapture::anyLineContains(const std::string& fragment) const { return countContaining(fragment) > 0; }

std::size_t LogCapture::countContaining(const std::string& fragment) const {
    const auto all = lines();
    return static_cast<std::size_t>(std::count_if(
        all.begin(), all.end(), [&](const std::string& line) { return line.find(fragment) != std::string::npos; }));
}

// The capture goes on; indexes start again at 0.
void LogCapture::clear() { sink_->clear(); }

}  // namespace Brannor::Velk::Testing
