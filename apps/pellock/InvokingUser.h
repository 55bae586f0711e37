#pragma once

#include "ICheckIdentity.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace Brannor::Velk {

// What InvokingUser::become did.
struct InvokingUserResult {
    enum class Kind {
        unchanged,   // not root: already the user
        actsAsRoot,  // root with no invoking user named
        switched,    // root on behalf of a user: now that user
        failed,      // root on behalf of a user, but an id is malformed, the user or group unknown, or the switch failed
    };
    Kind kind = Kind::unchanged;
    std::string detail;  // the user switched to, or why the switch failed
};

// Installers run as root, the service and the products as the user. Run as root with SUDO_UID
// (and SUDO_GID) or PKEXEC_UID set (plain decimal numbers naming a user and a group), become takes that user's groups, gid and uid as the real and
// effective ids, sets HOME, USER and LOGNAME to the user's and points XDG_RUNTIME_DIR at
// /run/user/<uid> (removed when that does not exist, so the per-uid fallback applies);
// XDG_DATA_HOME is dropped unless the user owns it. Root stays the saved id, so that the checks
// can take it back for a while; programs started as the user get the user's ids alone (exec
// makes the effective ids the saved ones). Must run before any folder or socket is touched.
class InvokingUser final : public ICheckIdentity {
public:
    InvokingUserResult become();

    // Root again for a check, and back to the user (no-ops unless become switched).
    ErrorCode enterCheck() override;
    ErrorCode leaveCheck() override;

private:
    ErrorCode takeUser();

    bool switched_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    std::vector<gid_t> userGroups_;
    std::vector<gid_t> startedGroups_;
};

}  // namespace Brannor::Velk
