#pragma once

#include "foundation/process/ILauncher.h"
#include "foundation/process/SpawnChild.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Brannor::Velk {

inline constexpr int kQmlDebuggerPort = 65000;

class Launcher final : public ILauncher {
public:
    ErrorCode startService() override;
    ErrorCode startDesktopApp(const DesktopAppLaunchOptions& options) override;
    ErrorCode openUrl(const std::string& url) override;
    // Once the lock is held, a watched service is left to a background reaper.
    bool isServiceRunning() override;
    ErrorCode startWatchedService() override;
    std::optional<int> serviceExitStatus() override;

private:
    ErrorCode startServiceInto(WatchedChild* watched);

    std::mutex mutex_;
    std::unique_ptr<WatchedChild> watched_;
};

std::vector<std::string> buildDesktopAppArguments(const DesktopAppLaunchOptions& options);

}  // namespace Brannor::Velk
