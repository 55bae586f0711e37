#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace Brannor::Velk::Testing {

// A child program with a pipe on its stdout; killed and reaped on destruction if still running.
class PeerProcess {
public:
    // Starts program with args in the working folder workDir; the environment is inherited.
    PeerProcess(const std::string& program, const std::vector<std::string>& args, const std::string& workDir);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // The next line of the child's stdout without its line end, or nothing at the time limit or EOF.
    std::optional<std::string> readLine(std::chrono::milliseconds limit);
    // Everything up to EOF (or the time limit).
    std::string readAll(std::chrono::milliseconds limit);
    // The exit code, or nothing when the child did not end within the limit.
    std::optional<int> wait(std::chrono::milliseconds limit);

private:
    bool fill(std::chrono::steady_clock::time_point deadline);

    int pid_ = -1;
    int out_ = -1;
    bool eof_ = false;
    std::string buffered_;
};

// The peer program built beside the tests.
std::string peerProgramPath();

}  // namespace Brannor::Velk::Testing
