#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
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

// Starts the program and lets it run on its own: it is started from a short-lived intermediate,
// so it is never our child and never our zombie, and no SIGCHLD handler is needed.
// 0, or the errno of the start (a failed exec included).
int spawnDetached(const SpawnRequest& request);

struct WaitOutcome {
    enum Kind { Exited, TimedOut, Unknown } kind = Unknown;
    int exitCode = 0;  // for Exited; a signal gives 128 + its number
};

// A program started as our child, so that its end is noticed with its exit code. Destroying it
// leaves a child that still runs to a background reaper.
class WatchedChild {
public:
    WatchedChild() = default;
    ~WatchedChild();
    WatchedChild(const WatchedChild&) = delete;
    WatchedChild& operator=(const WatchedChild&) = delete;

    // 0, or the errno of the start.
    int start(const SpawnRequest& request);
    // Once the child has ended: how (Unknown when someone else reaped it); nothing while it runs.
    std::optional<WaitOutcome> ended();

private:
    pid_t pid_ = -1;
};

// Starts the program as our child and waits for it at most limit. A child still running then
// is reaped in the background once it ends. 0, or the errno of the start.
int spawnAndWait(const SpawnRequest& request, std::chrono::milliseconds limit, WaitOutcome& outcome);

}  // namespace Brannor::Velk
