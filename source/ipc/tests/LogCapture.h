/*
 * Redirects spdlog's default logger into a string, so that a test can check what the code it runs
 * has logged. The constructor installs a logger that writes to out_, lines() and text() read that
 * stream, and the destructor puts the previous logger back.
 */
#pragma once

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace Brannor::Velk::Testing {

// Replaces the default logger for the lifetime of the object and keeps its lines as "level|text".
class LogCapture {
public:
    LogCapture() : previous_(spdlog::default_logger()) {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out_);
        sink->set_pattern("%l|%v");
        auto logger = std::make_shared<spdlog::logger>("capture", sink);
        logger->set_level(spdlog::level::debug);
        spdlog::set_default_logger(logger);
    }
    ~LogCapture() { spdlog::set_default_logger(previous_); }
    // A copy would restore the previous logger a second time, and the sink stays tied to the
    // stream of the original.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream in(out_.str());
        for (std::string line; std::getline(in, line);) result.push_back(line);
        return result;
    }
    std::string text() const { return out_.str(); }
    void clear() { out_.str({}); }

private:
    std::shared_ptr<spdlog::logger> previous_;
    std::ostringstream out_;
};

}  // namespace Brannor::Velk::Testing
