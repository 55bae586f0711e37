#pragma once

#include "WaitUntil.h"

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace Brannor::Velk::Testing {

// A child started directly by the test, with its stdin and stdout on pipes. Killed and reaped
// on destruction.
class ChildProcess {
public:
    // argv[0] is argv0 when given, else the program path.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments, std::string argv0 = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Whether the child wrote "ready" within the time.
    bool waitForReady(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    int stdoutFd_ = -1;
};

// "key=value" lines of a recording fake program: every value of each key, in order.
std::map<std::string, std::vector<std::string>> parseRecord(const std::string& text);

void copyExecutable(const std::string& from, const std::string& to);

}  // namespace Brannor::Velk::Testing
