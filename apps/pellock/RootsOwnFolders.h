#pragma once

namespace Brannor::Velk {

// Whether Pellock acting as root may write its log: the log folder the environment names, or the
// part of its path that exists already, is root's alone (owned by root, writable by no group or
// other user). Anywhere else (a user's XDG_DATA_HOME or HOME kept by sudo) root would leave
// root-owned folders the user can no longer write in.
bool mayLogAsRoot();

}  // namespace Brannor::Velk
