#pragma once

#include "foundation/ErrorCode.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace Brannor::Velk {

class WatchedChild;

// The longest wait for a started program.
inline constexpr std::chrono::milliseconds kProcessWaitLimit{3'600'000};
// What a waited start returns for a program still running at the limit.
inline constexpr std::int32_t kStillRunningExitCode = 259;

// Starts a program. A missing program file gives missingProgramResult with the path as message;
// a refused start the errno; a waited start the program's exit code (system category, path as
// message), or kStillRunningExitCode after waitLimit. Elevation is not available here and fails.
// A start without waiting goes into watched when given (the program is then our child), else
// the program runs detached.
ErrorCode startProcess(const std::string& programPath, const std::vector<std::string>& arguments,
                       const ErrorCode& missingProgramResult, bool hidden, bool wait, bool elevated,
                       std::chrono::milliseconds waitLimit = kProcessWaitLimit, WatchedChild* watched = nullptr);

// The program path and the arguments as one line for the log; arguments with a blank are quoted.
// Programs are never started from it.
std::string buildCommandLine(const std::string& programPath, const std::vector<std::string>& arguments);

}  // namespace Brannor::Velk
