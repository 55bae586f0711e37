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
};

std::vector<std::string> buildDesktopAppArguments(const DesktopAppLaunchOptions& options);

}  // namespace Brannor::Velk
