#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Brannor::Velk::Testing {

struct ProgramResult {
    int exitCode = -1;  // -1 when the program did not end normally
    std::string output;
};

// Runs a program with the test's environment changed by overrides (nullopt unsets a variable) and
// collects its standard output; the program is killed when it outlives the time limit.
ProgramResult runProgram(const std::vector<std::string>& argv,
                         const std::map<std::string, std::optional<std::string>>& overrides = {},
                         std::chrono::milliseconds limit = std::chrono::seconds(60));

// A process the test started and ends (SIGTERM, then reaped) on destruction.
class BackgroundProcess {
public:
    explicit BackgroundProcess(const std::vector<std::string>& argv);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// Every regular file below root whose bytes contain needle.
std::vector<std::string> filesContaining(const std::string& root, const std::string& needle);

// Mode bits (07777) of a path, not following a final link; -1 when it is missing.
int modeOf(const std::string& path);

// Whether a Secret Service test can run: DBUS_SESSION_BUS_ADDRESS set (scripts/with-secret-service).
bool sessionBusAvailable();

// A target name no other test uses at the same time.
std::string uniqueName(const std::string& prefix);

}  // namespace Brannor::Velk::Testing
