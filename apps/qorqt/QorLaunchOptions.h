#pragma once

#include "foundation/process/DesktopAppLaunchOptions.h"

#include <optional>
#include <string>

#include <QStringList>

namespace Brannor::Velk {

// The desktop app's command line: the launch flags plus the browser's redirect URI.
struct QorLaunchOptions {
    DesktopAppLaunchOptions flags;
    std::optional<std::string> redirectUri;
};

// Parses the arguments (the program name first) with Qt's parser. Help, version and unknown
// options are Qt's standard handling (a message and the end of the process).
QorLaunchOptions parseCommandLine(const QStringList& arguments);

// 1 normal, 4 minimum-version warning, else 2 no internet, else 3 shutdown request.
int startModeOf(const DesktopAppLaunchOptions& flags);

}  // namespace Brannor::Velk
