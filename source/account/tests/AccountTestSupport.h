#pragma once

#include "StandinProcess.h"
#include "account/ServerHostSettings.h"
#include "TempEnvironment.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <sstream>
#include <string>

namespace Brannor::Velk::Testing {

// Makes a logger that writes into memory the default logger, at the given level, until destruction.
class LogCapture {
public:
    explicit LogCapture(spdlog::level::level_enum level = spdlog::level::info)
        : previous_(spdlog::default_logger()),
          sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_)) {
        auto logger = std::make_shared<spdlog::logger>("capture", sink_);
        logger->set_pattern("[%l] %v");
        logger->set_level(level);
        spdlog::set_default_logger(logger);
    }
    ~LogCapture() { spdlog::set_default_logger(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() {
        sink_->flush();
        std::lock_guard lock(mutex_);
        return stream_.str();
    }
    bool contains(const std::string& part) { return text().find(part) != std::string::npos; }
    std::size_t count(const std::string& part) {
        const std::string all = text();
        std::size_t n = 0;
        for (auto at = all.find(part); at != std::string::npos; at = all.find(part, at + part.size())) ++n;
        return n;
    }

private:
    std::shared_ptr<spdlog::logger> previous_;
    std::ostringstream stream_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
    std::mutex mutex_;
};

// A private environment with a running stand-in that the host overrides point at.
class StandinTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        standin_ = StandinProcess::start(error);
        ASSERT_TRUE(standin_) << error;
        environment_.setVariable(kDiscoveryTemplateVariable, standin_->discoveryTemplate());
        environment_.setVariable(kProbeHostVariable, standin_->probeHost());
        environment_.setVariable(kExtraCaFileVariable, StandinProcess::caFile());
    }

    StandinProcess& standin() { return *standin_; }
    std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
        return standin_->baseUrl(host) + path;
    }

    TempEnvironment environment_;

private:
    std::unique_ptr<StandinProcess> standin_;
};

}  // namespace Brannor::Velk::Testing
