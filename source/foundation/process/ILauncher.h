#pragma once

#include "foundation/ErrorCode.h"
#include "foundation/process/DesktopAppLaunchOptions.h"

#include <optional>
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
    // As startService, but the started process is watched until the service holds its lock, so
    // that serviceExitStatus can tell when it ended before. Launchers that cannot watch just start.
    virtual ErrorCode startWatchedService() { return startService(); }
    // The exit status (128 + signal number for a signal; -1 when unknown) of a watched service that
    // ended before it took its lock; nothing while it runs or when nothing is watched.
    virtual std::optional<int> serviceExitStatus() { return std::nullopt; }
};

}  // namespace Brannor::Velk
