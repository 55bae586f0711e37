#pragma once

#include "foundation/ErrorCode.h"

#include <string>

namespace Brannor::Velk {

// Copies the folder tree below from into to (created when missing; an existing one must be a real
// folder). Links are copied as links and never followed, so nothing outside the tree is read or
// written; existing files are never overwritten; sockets, pipes and devices are left out.
// Success only when every file, folder and link was copied.
ErrorCode copyDirectoryTree(const std::string& from, const std::string& to);

}  // namespace Brannor::Velk
