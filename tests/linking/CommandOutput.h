/*
 * Runs a shell command through popen and hands back its standard output together with its exit
 * code.
 */
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace Brannor::Velk::Testing {

struct CommandOutput {
    std::string text;  // stdout
    int exitCode = -1;
};

// Runs a shell command to its end.
inline CommandOutput runCommand(const std::string& command) {
    CommandOutput result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> chunk{};
    while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) result.text.append(chunk.data(), n);
    const int status = ::pclose(pipe);
    // A command ended by a signal has no exit status, so exitCode keeps -1, as it does when popen
    // or pclose fails.
    if (status != -1 && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

}  // namespace Brannor::Velk::Testing
