/*
 * Runs the service's program in the test's home and chooses which online services it meets.
 * offline and online only set environment variables, which the child takes at its start, so one of
 * them is called before start. start writes the settings and waits for the ready line in the log;
 * after stop the same object can be started again.
 */
#include "RealService.h"

#include "QorvaneProcess.h"
#include "foundation/Logging.h"

#include <cstdlib>
#include <filesystem>

namespace Brannor::Velk::Testing {

RealService::~RealService() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(10000);
}

void RealService::offline() {
    env_.setVariable("BRANNOR_VELK_PROBE_HOST", "127.0.0.1:9");
    env_.setVariable("BRANNOR_VELK_DISCOVERY_TEMPLATE", "https://#{env}.localhost:9/rest/");
}

bool RealService::online(std::string& error) {
    standin_ = StandinProcess::start(error);
    if (!standin_) return false;
    env_.setVariable("BRANNOR_VELK_DISCOVERY_TEMPLATE", standin_->discoveryTemplate());
    env_.setVariable("BRANNOR_VELK_PROBE_HOST", standin_->probeHost());
    env_.setVariable("BRANNOR_VELK_EXTRA_CA_FILE", StandinProcess::caFile());
    return true;
}

void useHeadlessBrowser(TempEnvironment& env) {
    const std::string bin = env.root() + "/bin";
    std::filesystem::create_directories(bin);
    std::filesystem::create_symlink(buildPath("tools/headless-browser/velk-headless-browser"), bin + "/xdg-open");
    // The old PATH follows the new folder, so only xdg-open is replaced and other programs are
    // still found.
    const char* path = std::getenv("PATH");
    env.setVariable("PATH", bin + ":" + (path ? path : "/usr/bin:/bin"));
}

bool RealService::start() {
    const std::string appFolder = env_.dataHome() + "/Brannor/Qorvane";
    std::filesystem::create_directories(appFolder);
    writeFile(appFolder + "/settings.json", R"({"environmentType":"development","exitPeriodKeepAlive":1})");
    process_.setProgram(QString::fromStdString(buildPath("programs/Brannor/Qorvane/Hollin")));
    // The log of an earlier run goes aside first, so that its start line is not taken for this one's.
    std::error_code ignored;
    // On a first start there is no log to move, so the error is dropped.
    std::filesystem::rename(getLogFolder() + "/Hollin.txt", getLogFolder() + "/Hollin.earlier.txt", ignored);
    process_.start();
    return process_.waitForStarted(10000) && waitForLog("Hollin", "Running - waiting for clients and Gui app");
}

bool RealService::stop() {
    process_.terminate();
    // After a timeout the process is left as it is, and the destructor kills it.
    return process_.waitForFinished(30000);
}

}  // namespace Brannor::Velk::Testing
