#pragma once

#include "foundation/process/SpawnChild.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace Brannor::Velk {

// The most of a program's output that a captured run keeps: the end of it, where the reason for a
// failure is written.
inline constexpr std::size_t kMaxCapturedOutput = 64 * 1024;

// What a captured run ended with.
struct CapturedRun {
    WaitOutcome outcome;
    std::string output;  // standard output and standard error as they came, at most kMaxCapturedOutput
};

// Starts the program as our child like every other start (argument vector, new session, default
// signal handling, no descriptors beyond 0-2) with standard input /dev/null and standard output and
// error on one pipe, collects that output and waits at most limit. A program still running at the
// limit is killed and reaped (outcome TimedOut). request.hidden changes nothing here.
// 0, or the errno of the start.
int spawnAndCapture(const SpawnRequest& request, std::chrono::milliseconds limit, CapturedRun& run);

}  // namespace Brannor::Velk
