#pragma once

#include "TempEnvironment.h"

#include <string>

namespace Brannor::Velk::Testing {

// The real service (program) staged in the program root of env, where the libraries look for it,
// with settings that keep it a minute after its last client; the staged path.
std::string stageRealService(TempEnvironment& env, const std::string& program);
// Kills every process of the staged service and waits until none holds the service's lock.
void stopRealServices(const std::string& servicePath);

}  // namespace Brannor::Velk::Testing
