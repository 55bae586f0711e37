#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace Brannor::Velk {

// A program started with an argument vector, never through a shell: in a new session, with the
// caller's environment and folder, default signal handling, an empty signal mask and no
// descriptors beyond 0-2 (hidden: 0-2 are /dev/null).
struct SpawnRequest {
    std::string program;                 // the full path, also argv[0]
    std::vector<std::string> arguments;  // argv[1...]
    bool hidden = false;
};

// Starts the program and lets it run on its own, never as our child (see startDetached).
// 0, or the errno of the start (a failed exec included).
int spawnDetached(const SpawnRequest& request);

struct WaitOutcome {
    enum Kind { Exited, TimedOut, Unknown } kind = Unknown;
    int exitCode = 0;  // for Exited; a signal gives 128 + its number
};

// A wait status as an exit code: the code, 128 + the number of a signal, -1 otherwise.
int exitStatusOf(int waitStatus) noexcept;

// Starts the program as our child and waits for it at most limit. A child still running then
// is reaped in the background once it ends. 0, or the errno of the start.
int spawnAndWait(const SpawnRequest& request, std::chrono::milliseconds limit, WaitOutcome& outcome);

}  // namespace Brannor::Velk
