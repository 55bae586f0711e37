#pragma once

#include <string>

namespace Brannor::Velk {

// Where a program is installed. Both folders are the one program root here.
enum class KnownProgramFolder {
    ProgramFiles,
    ProgramFilesCommon,
};

// fullPath := <program root>/<relativePath>; the result is whether that exists.
bool findInKnownFolder(const std::string& relativePath, KnownProgramFolder folder, std::string& fullPath);

// <program root>/Brannor/Qorvane/<programFileName>, whether it exists or not (callers report a
// missing program). A symbolic link there is the shortcut form and is followed when started.
std::string resolveInstalledProgramPath(const std::string& programFileName, KnownProgramFolder folder);

}  // namespace Brannor::Velk
