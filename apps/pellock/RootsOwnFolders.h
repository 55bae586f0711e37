#pragma once

#include <string>

namespace Brannor::Velk {

// Whether a folder, or the part of its path that exists already, is root's alone: owned by root and
// writable by no group or other user. Root creating files below such a folder takes nothing from a
// user; anywhere else (a user's XDG_DATA_HOME or HOME kept by sudo) it would leave root-owned
// folders the user can no longer write in.
bool isRootsOwnFolder(const std::string& path);

// Whether Pellock acting as root may write its log: the log folder the environment names is root's own.
bool mayLogAsRoot();

}  // namespace Brannor::Velk
