#pragma once

#include "foundation/process/LockWaitOutcome.h"
#include "foundation/process/SpawnChild.h"

#include <chrono>
#include <string>

namespace Brannor::Velk {

// What a detached start waits for: the program's single-instance lock.
struct LockWait {
    std::string lockPath;  // tested with F_OFD_GETLK, never taken; empty: never held
    std::chrono::milliseconds limit{30000};
    std::chrono::milliseconds poll{100};  // between two tests; the program's end is seen at once
};

// Starts the program from a short-lived intermediate process, so that it is re-parented to init
// (or the session's subreaper) and is never our child: a host that reaps every child, ignores
// SIGCHLD or waits for all its children never meets it, and no thread of ours waits for it.
// Without lockWait the call returns once the program has been executed. With it, the
// intermediate watches the program until the lock is held (by it or by another instance), the
// program ended or the limit passed, reports which over a pipe and ends; outcome tells it.
// 0, or the errno of the start (fork or exec).
int startDetached(const SpawnRequest& request, const LockWait* lockWait = nullptr, LockWaitOutcome* outcome = nullptr);

}  // namespace Brannor::Velk
