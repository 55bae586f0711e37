#pragma once

#include "ISingleInstanceLocker.h"
#include "UniqueFd.h"

#include <string>

namespace Brannor::Velk {

// An open-file-description write lock on <runtime folder>/BrannorSingleInstance_<name>.lock.
// It conflicts within one process too and the kernel drops it when the holder dies.
class LinuxSingleInstanceLocker final : public ISingleInstanceLocker {
public:
    explicit LinuxSingleInstanceLocker(const std::string& name);
    LinuxSingleInstanceLocker(const LinuxSingleInstanceLocker&) = delete;
    LinuxSingleInstanceLocker& operator=(const LinuxSingleInstanceLocker&) = delete;

    bool isFirstInstance() const override { return firstInstance_; }
    ErrorCode lockError() const override { return lockError_; }

private:
    UniqueFd fd_;
    bool firstInstance_ = true;
    ErrorCode lockError_;
};

// The lock file's path for a lock name; empty when the runtime folder is unusable.
std::string singleInstanceLockPath(const std::string& name);

// Whether another open file description holds the lock of that name. Only tests (F_OFD_GETLK):
// asking never takes the lock, so it cannot make a starting instance believe it is the second one.
bool isSingleInstanceLockHeld(const std::string& name);

// The same test on a lock file's path. Only open, fcntl and close: safe in a child between fork
// and exec.
bool isLockFileHeld(const char* path) noexcept;

}  // namespace Brannor::Velk
