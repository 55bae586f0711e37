#pragma once

#include "foundation/ErrorCode.h"
#include "foundation/process/DesktopAppLaunchOptions.h"
#include "foundation/process/LockWaitOutcome.h"

#include <chrono>
#include <string>

namespace Brannor::Velk {

// Starts the service and the desktop app, opens web pages and tells whether the service runs.
class ILauncher {
public:
    virtual ~ILauncher() = default;
    // Starts the service hidden, without arguments and without waiting.
    virtual ErrorCode startService() = 0;
    // Starts the desktop app with the arguments of the options, without waiting.
    virtual ErrorCode startDesktopApp(const DesktopAppLaunchOptions& options) = 0;
    // Opens an http or https URL in the user's browser; anything else is refused.
    virtual ErrorCode openUrl(const std::string& url) = 0;
    // Whether the service holds its single-instance lock. Only asks: never takes the lock.
    virtual bool isServiceRunning() = 0;
    // As startService, but the call returns once the service (or another instance) holds its
    // single-instance lock, the started service has ended, or limit has passed; the lock is
    // tested every poll (outcome). Launchers that cannot watch a start only start and report Unknown.
    virtual ErrorCode startServiceAwaitingLock(std::chrono::milliseconds limit, std::chrono::milliseconds poll,
                                               LockWaitOutcome& outcome) {
        (void)limit;
        (void)poll;
        outcome = LockWaitOutcome{};
        return startService();
    }
};

}  // namespace Brannor::Velk
