/*
 * Puts a real service program with its settings into a temporary environment and later kills it
 * again. The path that staging returns is what stopping uses to find the processes.
 */
#include "RealServiceStaging.h"

#include "ProgramProcesses.h"
#include "WaitUntil.h"
#include "foundation/LinuxSingleInstanceLocker.h"

#include <csignal>
#include <filesystem>

namespace Brannor::Velk::Testing {

namespace fs = std::filesystem;

std::string stageRealService(TempEnvironment& env, const std::string& program) {
    fs::create_directories(env.dataHome() + "/Brannor/Qorvane");
    writeFile(env.dataHome() + "/Brannor/Qorvane/settings.json",
              "{\"environmentType\":\"development\",\"exitPeriodKeepAlive\":60}");
    // The real service in a program root of its own: nothing else there that it could launch.
    const fs::path target = fs::path(env.programRoot()) / "Brannor" / "Qorvane" / "Hollin";
    fs::create_directories(target.parent_path());
    // copy_file creates no directories, hence the step before it; overwriting allows staging
    // twice.
    fs::copy_file(program, target, fs::copy_options::overwrite_existing);
    return target.string();
}

void stopRealServices(const std::string& servicePath) {
    for (int pid : processesOfProgram(servicePath)) ::kill(pid, SIGKILL);
    // kill returns before a process is gone, so the lock being free is taken as the end, for at
    // most 30 s.
    waitUntil([] { return !isSingleInstanceLockHeld("Hollin"); }, std::chrono::seconds(30));
}

}  // namespace Brannor::Velk::Testing
