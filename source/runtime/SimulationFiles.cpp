/*
 * Builds the paths of the simulation files, all directly inside one per-user application folder.
 */
#include "runtime/SimulationFiles.h"

#include "foundation/FolderKind.h"
#include "foundation/IPlatformSupport.h"

namespace BrannorRuntime {

using namespace Brannor::Velk;

namespace {

std::string inAppFolder(const IPlatformSupport& platform, const std::string& name) {
    // The path is only put together, with the folder asked for on each call; whether anything
    // exists there is for the caller to test.
    return platform.getFolder(SingleUser, "Qorvane") + platform.getPathSeparator() + name;
}

}  // namespace

std::string contentSimulationFile(const IPlatformSupport& platform) { return inAppFolder(platform, "atrioncontent.json"); }

std::string imageSimulationFolder(const IPlatformSupport& platform) { return inAppFolder(platform, "s3bucket"); }

std::string versionCheckSimulationFile(const IPlatformSupport& platform) {
    return inAppFolder(platform, "versioncheck.json");
}

}  // namespace BrannorRuntime
