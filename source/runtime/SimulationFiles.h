#pragma once

#include <string>

namespace Brannor::Velk {
class IPlatformSupport;
}

namespace BrannorRuntime {

// Developer files in the desktop app's application folder that, when present, replace the network
// for their kind of request: the content document, the folder of its images, the version answer.
std::string contentSimulationFile(const Brannor::Velk::IPlatformSupport& platform);
std::string imageSimulationFolder(const Brannor::Velk::IPlatformSupport& platform);
std::string versionCheckSimulationFile(const Brannor::Velk::IPlatformSupport& platform);

}  // namespace BrannorRuntime
