#pragma once

#include "ErrorCode.h"

namespace Brannor::Velk {

class ISingleInstanceLocker {
public:
    virtual ~ISingleInstanceLocker() = default;
    // Whether no other holder of this lock's name existed when the locker was made. A locker that
    // could take no lock at all (see lockError) also counts as first, holding nothing.
    virtual bool isFirstInstance() const = 0;
    // Why no lock could be had (the runtime folder failed its checks, the lock file could not be
    // opened or locked); success when the lock was taken or another instance holds it. A program
    // that must never run twice refuses to start on an error here.
    virtual ErrorCode lockError() const { return {}; }
};

}  // namespace Brannor::Velk
