#pragma once

#include "foundation/ErrorCode.h"
#include "foundation/process/LockWaitOutcome.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace Brannor::Velk {

struct LockWait;

// The longest wait for a started program.
inline constexpr std::chrono::milliseconds kProcessWaitLimit{3'600'000};
// What a waited start returns for a program still running at the limit.
inline constexpr std::int32_t kStillRunningExitCode = 259;

// Starts a program. A missing program file gives missingProgramResult with the path as message;
// a refused start the errno; a waited start the program's exit code (system category, path as
// message), or kStillRunningExitCode after waitLimit. Elevation is not available here and fails.
// A start without waiting leaves the program running detached, never as our child.
ErrorCode startProcess(const std::string& programPath, const std::vector<std::string>& arguments,
                       const ErrorCode& missingProgramResult, bool hidden, bool wait, bool elevated,
                       std::chrono::milliseconds waitLimit = kProcessWaitLimit);

// As startProcess without waiting and not elevated, but the call returns once the program's
// single-instance lock is held, the program has ended or the wait's limit has passed (outcome).
ErrorCode startProcessAwaitingLock(const std::string& programPath, const std::vector<std::string>& arguments,
                                   const ErrorCode& missingProgramResult, bool hidden, const LockWait& lockWait,
                                   LockWaitOutcome& outcome);

// The program path and the arguments as one line for the log; arguments with a blank are quoted.
// Programs are never started from it.
std::string buildCommandLine(const std::string& programPath, const std::vector<std::string>& arguments);

}  // namespace Brannor::Velk
