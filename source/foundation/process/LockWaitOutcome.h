#pragma once

namespace Brannor::Velk {

// How a start that waits for the program's single-instance lock went.
struct LockWaitOutcome {
    enum Kind {
        Locked,  // the lock is held: by the started program or by another instance
        Ended,   // the program ended before the lock was held
        NoLock,  // the program still ran at the limit, without the lock
        Unknown  // the start was not watched, or its report was lost
    } kind = Unknown;
    int exitStatus = -1;  // for Ended: the exit code, 128 + the signal number for a signal
};

}  // namespace Brannor::Velk
