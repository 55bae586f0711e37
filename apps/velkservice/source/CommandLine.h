#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Brannor::Velk {

enum class RunMode : std::int32_t { Service = 0, Usage = 1, RedirectTest = 2 };

struct CommandLineOptions {
    RunMode mode = RunMode::Service;
    std::int32_t delayOnExitMs = 0;
};

inline constexpr const char* kUsageText =
    "Usage:\n"
    "\"Hollin\"\n"
    "    Start hollin, wait for clients or Qorvane to connect.\n"
    "\"Hollin\" --help|-h\n"
    "    Print this help.\n";

// The whole argument list, program path first. Errors and unknown words are written to
// errorOutput with the usage text; service mode then stays selected. Always true.
bool parseCommandLine(const std::vector<std::string>& arguments, CommandLineOptions& options,
                      std::string& errorOutput);

}  // namespace Brannor::Velk
