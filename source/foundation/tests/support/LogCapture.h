#pragma once

#include <spdlog/common.h>
#include <spdlog/logger.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Brannor::Velk::Testing {

// While it lives, the default logger keeps every message in memory; the previous default logger
// comes back on destruction. Lines read "level|message" with spdlog's level names ("warning",
// not "warn"). Messages may come from any thread.
class LogCapture {
public:
    explicit LogCapture(spdlog::level::level_enum minimumLevel = spdlog::level::trace);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::pair<spdlog::level::level_enum, std::string>> entries() const;
    std::vector<std::string> lines() const;
    // Every line followed by "\n".
    std::string text() const;

    // Whole "level|message" lines.
    bool contains(const std::string& line) const;
    std::size_t count(const std::string& line) const;

    bool contains(spdlog::level::level_enum level, const std::string& message) const;
    // Index of the first entry with that level and message, or -1.
    int indexOf(spdlog::level::level_enum level, const std::string& message) const;

    // Lines with the fragment anywhere, level name included.
    bool anyLineContains(const std::string& fragment) const;
    std::size_t countContaining(const std::string& fragment) const;

    void clear();

private:
    class Sink;
    std::shared_ptr<Sink> sink_;
    std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace Brannor::Velk::Testing
