/*
 * Implements the C entry points of the client access library. Creation initialises a VelkAccess
 * under a local guard that releases it on failure, and hands it to the product only after the API
 * version check. Exceptions are caught before the C boundary and become a null result. InitDll and
 * ExitDll keep a counter apart from this.
 */
#include "client/connection/ClientTimings.h"
#include "client/corlin/ClientLogging.h"
#include "client/corlin/VelkAccess.h"
#include "velk/Corlin.h"

#include <spdlog/spdlog.h>

#include <utility>

using namespace Brannor::Velk;

namespace {

// Changed only by InitDll and ExitDll, which products call from one thread.
int libraryCounter = 0;

bool libraryStart() { return true; }
bool libraryEnd() { return true; }

// The client API versions this library serves.
constexpr std::int32_t kHighestClientApiVersion = 6;

IClientService* createClientService(IOrbase* hostContext, IClientApplicationInfo* info) {
    if (!info) return nullptr;
    applyInjectedClientTimings();
    ensureQuietDefaultLogger();
    // The object goes through its release on every way out but the success.
    struct Releaser {
        VelkAccess* object;
        ~Releaser() {
            if (object) object->release();
        }
    } owned{new VelkAccess(hostContext)};
    if (!owned.object->initialise(info)) return nullptr;
    // Checked after initialise because the warning goes out through the connected client. 6
    // passes; 7 shows the warning, and the guard's release then disconnects.
    if (info->getRequiredApiVersion() > kHighestClientApiVersion) {
        owned.object->showMinimumVersionWarning();
        return nullptr;
    }
    return std::exchange(owned.object, nullptr);
}

}  // namespace

#define VELK_EXPORT __attribute__((visibility("default")))

extern "C" {

VELK_EXPORT IClientService* CreateVelkClientService(IOrbase* hostContext, IClientApplicationInfo* info) {
    try {
        return createClientService(hostContext, info);
    } catch (const std::exception& e) {
        try {
            if (spdlog::default_logger_raw()) spdlog::error("CreateVelkClientService failed: {}", e.what());
        } catch (...) {
        }
    } catch (...) {
    }
    return nullptr;
}

VELK_EXPORT bool InitDll() {
    if (++libraryCounter == 1) (void)libraryStart();
    return true;
}

// After two InitDll calls the first ExitDll leaves 1 and the second reaches 0; one more gives -1
// and returns false.
VELK_EXPORT bool ExitDll() {
    if (--libraryCounter == 0) return libraryEnd();
    return libraryCounter >= 0;
}
}
