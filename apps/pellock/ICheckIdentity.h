#pragma once

#include "foundation/ErrorCode.h"

namespace Brannor::Velk {

// The module and process checks look at every process of the system, so they run with the
// identity Pellock was started with, also while it acts for an invoking user (who cannot see
// the processes of root or of other users).
class ICheckIdentity {
public:
    virtual ~ICheckIdentity() = default;
    // Takes the identity Pellock was started with.
    virtual ErrorCode enterCheck() = 0;
    // Gives it up again for the identity the folders, the log and the service belong to.
    virtual ErrorCode leaveCheck() = 0;
};

// Pellock acting as itself: nothing to switch.
class SameCheckIdentity final : public ICheckIdentity {
public:
    ErrorCode enterCheck() override { return {}; }
    ErrorCode leaveCheck() override { return {}; }
};

}  // namespace Brannor::Velk
