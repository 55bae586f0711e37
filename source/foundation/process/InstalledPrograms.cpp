/*
 * Builds the full path of a program below the platform's program root and reports separately
 * whether it exists.
 */
#include "foundation/process/InstalledPrograms.h"

#include "foundation/IPlatformSupport.h"

namespace Brannor::Velk {

bool findInKnownFolder(const std::string& relativePath, KnownProgramFolder /*folder*/, std::string& fullPath) {
    const IPlatformSupport& platform = getPlatformSupport();
    const std::string root = platform.getProgramRoot();
    // A root of "/" already ends in the separator; adding another would give "//Brannor/...".
    fullPath = root == "/" ? root + relativePath : root + platform.getPathSeparator() + relativePath;
    return platform.exists(fullPath);
}

std::string resolveInstalledProgramPath(const std::string& programFileName, KnownProgramFolder folder) {
    std::string path;
    findInKnownFolder("Brannor/Qorvane/" + programFileName, folder, path);
    return path;
}

}  // namespace Brannor::Velk
