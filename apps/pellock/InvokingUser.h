#pragma once

#include <string>

namespace Brannor::Velk {

// What becomeInvokingUser did.
struct InvokingUserResult {
    enum class Kind {
        unchanged,   // not root: already the user
        actsAsRoot,  // root with no invoking user named
        switched,    // root on behalf of a user: now that user
        failed,      // root on behalf of a user, but the switch failed
    };
    Kind kind = Kind::unchanged;
    std::string detail;  // the user switched to, or why the switch failed
};

// Installers run as root, the service and the products as the user. Run as root with SUDO_UID
// (and SUDO_GID) or PKEXEC_UID set, takes that user's groups, gid and uid, sets HOME, USER and
// LOGNAME to the user's and points XDG_RUNTIME_DIR at /run/user/<uid> (removed when that does not
// exist, so the per-uid fallback applies); XDG_DATA_HOME is dropped unless the user owns it.
// Must run before any folder or socket is touched.
InvokingUserResult becomeInvokingUser();

}  // namespace Brannor::Velk
