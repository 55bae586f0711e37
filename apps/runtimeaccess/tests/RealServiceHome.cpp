#include "RealServiceHome.h"

#include "HollinProcess.h"
#include "ProgramProcesses.h"
#include "RealServiceStaging.h"

namespace Brannor::Velk::Testing {

RealServiceHome::RealServiceHome(TempEnvironment& env, std::string& error) {
    standin_ = StandinProcess::start(error);
    // Nothing is staged then: servicePath_ stays empty, which makes stopServices() do nothing.
    if (!standin_) return;
    env.setVariable("BRANNOR_VELK_DISCOVERY_TEMPLATE", standin_->discoveryTemplate());
    env.setVariable("BRANNOR_VELK_PROBE_HOST", standin_->probeHost());
    env.setVariable("BRANNOR_VELK_EXTRA_CA_FILE", StandinProcess::caFile());
    servicePath_ = stageRealService(env, hollinProgram());
}

// Runs before the members are destroyed, so the services stop while standin_ still exists.
RealServiceHome::~RealServiceHome() { stopServices(); }

std::vector<int> RealServiceHome::servicePids() const { return processesOfProgram(servicePath_); }

void RealServiceHome::stopServices() {
    if (!servicePath_.empty()) stopRealServices(servicePath_);
}

}  // namespace Brannor::Velk::Testing
