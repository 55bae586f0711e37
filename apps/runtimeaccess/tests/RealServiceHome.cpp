#include "RealServiceHome.h"

#include "HollinProcess.h"
#include "ProgramProcesses.h"
#include "foundation/LinuxSingleInstanceLocker.h"

#include <csignal>
#include <filesystem>

namespace Brannor::Velk::Testing {

namespace fs = std::filesystem;

RealServiceHome::RealServiceHome(TempEnvironment& env, std::string& error) {
    standin_ = StandinProcess::start(error);
    if (!standin_) return;
    env.setVariable("BRANNOR_VELK_DISCOVERY_TEMPLATE", standin_->discoveryTemplate());
    env.setVariable("BRANNOR_VELK_PROBE_HOST", standin_->probeHost());
    env.setVariable("BRANNOR_VELK_EXTRA_CA_FILE", StandinProcess::caFile());
    fs::create_directories(env.dataHome() + "/Brannor/Qorvane");
    writeFile(env.dataHome() + "/Brannor/Qorvane/settings.json",
              "{\"environmentType\":\"development\",\"exitPeriodKeepAlive\":60}");
    // The real service in a program root of its own: nothing else there that it could launch.
    const fs::path target = fs::path(env.programRoot()) / "Brannor" / "Qorvane" / "Hollin";
    fs::create_directories(target.parent_path());
    fs::copy_file(hollinProgram(), target, fs::copy_options::overwrite_existing);
    servicePath_ = target.string();
}

RealServiceHome::~RealServiceHome() { stopServices(); }

std::vector<int> RealServiceHome::servicePids() const { return processesOfProgram(servicePath_); }

void RealServiceHome::stopServices() {
    if (servicePath_.empty()) return;
    for (int pid : servicePids()) ::kill(pid, SIGKILL);
    waitUntil([] { return !isSingleInstanceLockHeld("Hollin"); }, std::chrono::seconds(30));
}

}  // namespace Brannor::Velk::Testing
