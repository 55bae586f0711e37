#pragma once

#include "foundation/process/ILauncher.h"

#include <string>
#include <vector>

namespace Brannor::Velk {

inline constexpr int kQmlDebuggerPort = 65000;

class Launcher final : public ILauncher {
public:
    ErrorCode startService() override;
    ErrorCode startDesktopApp(const DesktopAppLaunchOptions& options) override;
    ErrorCode openUrl(const std::string& url) override;
    bool isServiceRunning() override;
    // The service runs detached: it is never our child, and nothing of ours waits for it.
    ErrorCode startServiceAwaitingLock(std::chrono::milliseconds limit, std::chrono::milliseconds poll,
                                       LockWaitOutcome& outcome) override;
};

std::vector<std::string> buildDesktopAppArguments(const DesktopAppLaunchOptions& options);

}  // namespace Brannor::Velk
