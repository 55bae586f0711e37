#pragma once

#include "ErrorCode.h"

#include <string>

namespace Brannor::Velk {

// Makes sure path is a private folder of the effective user: creates it with mode 0700 when it is
// missing (its parent must exist), then refuses it unless it is a real folder (not a link), owned by
// the effective user, with mode exactly 0700. The error names the reason and the path.
ErrorCode ensurePrivateFolder(const std::string& path);

}  // namespace Brannor::Velk
