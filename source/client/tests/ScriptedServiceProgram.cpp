// A stand-in of the service for the client library tests: staged as Brannor/Qorvane/Hollin below a
// test program root, started by the library like the real service. Configured through the
// environment it inherits: VELK_SCRIPTED_SERVICE_MODE (a script name, "exit", "exit-1" or "no-lock") and
// VELK_SCRIPTED_SERVICE_RECORD (the file its record lines are appended to).
#include "ScriptedService.h"

#include "foundation/IPlatformSupport.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;
using Clock = std::chrono::steady_clock;

namespace {

volatile std::sig_atomic_t stopRequested = 0;

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

int main() {
    std::signal(SIGTERM, [](int) { stopRequested = 1; });
    const std::string mode = variable("VELK_SCRIPTED_SERVICE_MODE");
    const std::string recordFile = variable("VELK_SCRIPTED_SERVICE_RECORD");
    ScriptedService service(serviceScriptFromName(mode), recordFile);
    service.record("pid " + std::to_string(::getpid()));
    if (mode == "exit") return 0;
    if (mode == "exit-1") return 1;
    const Clock::time_point start = Clock::now();
    if (mode == "no-lock") {
        // Started, but never takes its lock.
        while (!stopRequested && Clock::now() - start < std::chrono::seconds(60))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return 0;
    }
    auto lock = getPlatformSupport().createSingleInstanceLocker("Hollin");
    if (!lock->isFirstInstance()) return 1;
    if (service.open().failed()) return 2;
    service.record("ready");

    // Ends by itself: a few seconds after its last client left, or when nobody came.
    Clock::time_point lastBusy = Clock::now();
    while (!stopRequested) {
        service.pump();
        const Clock::time_point now = Clock::now();
        if (service.sessionCount() > 0) lastBusy = now;
        if (service.everConnected() && service.sessionCount() == 0 && now - lastBusy > std::chrono::seconds(5)) break;
        if (!service.everConnected() && now - start > std::chrono::seconds(40)) break;
        if (now - start > std::chrono::seconds(180)) break;
    }
    return 0;
}
