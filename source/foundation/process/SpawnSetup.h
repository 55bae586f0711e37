#pragma once

#include "foundation/process/SpawnChild.h"

#include <spawn.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace Brannor::Velk {

// Everything posix_spawn needs for a start like every other (argument vector, new session, default
// signal handling, an empty signal mask, no descriptors beyond 0-2), built before any fork so that
// an intermediate only calls spawn(). Internal to the process starts.
class SpawnSetup {
public:
    SpawnSetup();
    ~SpawnSetup();
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // With outputFd: standard input from /dev/null, standard output and error to outputFd
    // (request.hidden then changes nothing). 0, or the errno.
    int prepare(const SpawnRequest& request, std::optional<int> outputFd = std::nullopt);
    // 0, or the errno of the start (a failed exec included).
    int spawn(pid_t& pid) const;

private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
    bool actionsReady_ = false;
    bool attributesReady_ = false;
    std::vector<std::string> strings_;
    std::vector<char*> argv_;
};

// A wait status as an outcome: Exited with exitStatusOf, Unknown when it tells no end.
WaitOutcome outcomeOfStatus(int waitStatus) noexcept;

}  // namespace Brannor::Velk
