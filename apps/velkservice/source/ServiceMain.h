#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Brannor::Velk {

// The program: parses the command line and runs the mode it selects; returns the exit code.
int runWithArguments(const std::vector<std::string>& arguments);
int runService(std::int32_t delayOnExitMs);
int runRedirectTest();

}  // namespace Brannor::Velk
