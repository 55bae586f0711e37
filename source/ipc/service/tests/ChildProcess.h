#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace Brannor::Velk::Testing {

// A helper program with its stdout on a pipe; killed and reaped on destruction.
class ChildProcess {
public:
    explicit ChildProcess(const std::string& program, const std::vector<std::string>& arguments = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    int pid() const { return pid_; }
    // The next line of its output, or nothing at the limit or its end.
    std::optional<std::string> readLine(std::chrono::milliseconds limit);
    // SIGKILL, then reap.
    void kill();

private:
    int pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

}  // namespace Brannor::Velk::Testing
