#pragma once

#include "WaitUntil.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace Brannor::Velk::Testing {

// The staged service program of this build.
std::string hollinProgram();

// A real Hollin process started with the current environment; its standard error goes to a file.
// Killed (SIGKILL) and reaped on destruction when still running.
class HollinProcess {
public:
    HollinProcess(const std::vector<std::string>& arguments, const std::string& stderrFile);
    ~HollinProcess();
    HollinProcess(const HollinProcess&) = delete;
    HollinProcess& operator=(const HollinProcess&) = delete;

    bool started() const { return pid_ > 0; }
    int pid() const { return pid_; }
    // The exit code once it has ended within the limit (-1 for a signal), else nothing.
    std::optional<int> waitForExit(std::chrono::milliseconds limit);
    bool running();
    void kill9();
    void terminate();
    std::string standardError() const;

private:
    int pid_ = -1;
    std::optional<int> exitCode_;
    std::string stderrFile_;
};

// The service's current log file.
std::string hollinLogFile();
std::string readHollinLog();
bool logHas(const std::string& text);
// How often part occurs in text.
std::size_t countOf(const std::string& text, const std::string& part);

}  // namespace Brannor::Velk::Testing
