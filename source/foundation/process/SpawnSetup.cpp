/*
 * Prepares the descriptor actions, signal attributes and argument vector for posix_spawn, then
 * starts the program with them. The order is constructor, one prepare, then spawn, which allocates
 * nothing itself and reads only what prepare stored.
 */
#include "foundation/process/SpawnSetup.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>

extern char** environ;

namespace Brannor::Velk {

SpawnSetup::SpawnSetup() {
    // Each flag records whether its object was set up, so the destructor destroys only those;
    // prepare reports a failure as ENOMEM.
    actionsReady_ = posix_spawn_file_actions_init(&actions_) == 0;
    attributesReady_ = posix_spawnattr_init(&attributes_) == 0;
}

SpawnSetup::~SpawnSetup() {
    if (actionsReady_) posix_spawn_file_actions_destroy(&actions_);
    if (attributesReady_) posix_spawnattr_destroy(&attributes_);
}

int SpawnSetup::prepare(const SpawnRequest& request, std::optional<int> outputFd) {
    if (!actionsReady_ || !attributesReady_) return ENOMEM;
    strings_.push_back(request.program);
    strings_.insert(strings_.end(), request.arguments.begin(), request.arguments.end());
    // The pointers lead into strings_, so they are taken only after the last insertion: growth of
    // the vector would move the strings. A second prepare would append behind the closing null.
    for (auto& s : strings_) argv_.push_back(s.data());
    argv_.push_back(nullptr);

    if (outputFd) {
        if (int rc = posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0)) return rc;
        // Both copies must come before the close of 3 and up below, which closes outputFd itself
        // when it is in that range.
        if (int rc = posix_spawn_file_actions_adddup2(&actions_, *outputFd, 1)) return rc;
        if (int rc = posix_spawn_file_actions_adddup2(&actions_, *outputFd, 2)) return rc;
    } else if (request.hidden) {
        if (int rc = posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0)) return rc;
        if (int rc = posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0)) return rc;
        if (int rc = posix_spawn_file_actions_adddup2(&actions_, 1, 2)) return rc;
    }
    // An inherited descriptor (a lock, a socket) would stay alive as long as the program runs.
    if (int rc = posix_spawn_file_actions_addclosefrom_np(&actions_, 3)) return rc;

    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    // A blocked or ignored signal would otherwise stay so across exec. Both sets take effect only
    // through the flags set at the end.
    if (int rc = posix_spawnattr_setsigmask(&attributes_, &none)) return rc;
    if (int rc = posix_spawnattr_setsigdefault(&attributes_, &all)) return rc;
    return posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

int SpawnSetup::spawn(pid_t& pid) const {
    return posix_spawn(&pid, argv_[0], &actions_, &attributes_, argv_.data(), environ);
}

WaitOutcome outcomeOfStatus(int waitStatus) noexcept {
    const int code = exitStatusOf(waitStatus);
    return code < 0 ? WaitOutcome{WaitOutcome::Unknown, 0} : WaitOutcome{WaitOutcome::Exited, code};
}

}  // namespace Brannor::Velk
