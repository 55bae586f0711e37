/*
 * Folder kinds that convert implicitly to the int getFolder takes.
 */
#pragma once

namespace Brannor::Velk {

enum FolderKind : int {
    SingleUser = 0,
    AllUsers = 1,
    Temporary = 2,
    LogFiles = 3,
};

}  // namespace Brannor::Velk
