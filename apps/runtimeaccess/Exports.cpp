/*
 * Forms the C interface of the library: it creates a session for the host and counts the library's
 * initialisations. Creation goes through a C++ helper, and the exported function turns a failure
 * into a null pointer, because an exception must not cross into a host that may be built
 * differently.
 */
#include "RuntimeAccess.h"
#include "RuntimeLogging.h"
#include "client/connection/ClientTimings.h"
#include "velk/Derrin.h"

#include <spdlog/spdlog.h>

#include <utility>

using namespace Brannor::Velk;
using namespace BrannorRuntime;

#define VELK_EXPORT __attribute__((visibility("default")))

// The library's version, readable in the file (ELF has no version resource).
extern "C" __attribute__((used)) const char kDerrinVersionText[] = "Derrin version 1.8.1.1383 (product version 1.8.1)";

namespace {

int libraryCounter = 0;

// The guard releases the new object when startSession returns false or throws. On success
// std::exchange empties the guard, and the caller receives the object and must release it.
Brannor::BrannorRuntimeAccess::IClientSession* createSession(IOrbase* hostCallbacks, IClientApplicationInfo* info) {
    if (!info) return nullptr;
    applyInjectedClientTimings();
    ensureQuietDefaultLogger();
    struct Releaser {
        RuntimeAccess* object;
        ~Releaser() {
            if (object) object->release();
        }
    } owned{new RuntimeAccess(hostCallbacks)};
    if (!owned.object->startSession(info)) return nullptr;
    return std::exchange(owned.object, nullptr);
}

}  // namespace

extern "C" {

VELK_EXPORT Brannor::BrannorRuntimeAccess::IClientSession* CreateBrannorRuntimeService(
    IOrbase* hostCallbacks, IClientApplicationInfo* applicationInfo) {
    try {
        return createSession(hostCallbacks, applicationInfo);
    } catch (const std::exception& e) {
        // Logging can throw as well, so the report has a handler of its own.
        try {
            if (spdlog::default_logger_raw()) spdlog::error("CreateBrannorRuntimeService failed: {}", e.what());
        } catch (...) {
        }
    } catch (...) {
    }
    return nullptr;
}

VELK_EXPORT bool InitDll() {
    ++libraryCounter;
    return true;
}

// One InitDll and one ExitDll bring the counter to 0 and give true; an ExitDll without a matching
// InitDll brings it to -1 and gives false.
VELK_EXPORT bool ExitDll() {
    --libraryCounter;
    return libraryCounter >= 0;
}
}
