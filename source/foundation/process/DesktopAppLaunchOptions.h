#pragma once

namespace Brannor::Velk {

// How the desktop app is to start; the launcher turns it into command-line arguments.
struct DesktopAppLaunchOptions {
    bool fromService = false;
    bool noInternet = false;
    bool wait = false;  // wait at start-up for a debugger
    bool qmlDebug = false;
    bool qmlDebugBlock = false;
    bool shutdownRequest = false;
    bool minVersionWarning = false;
};

}  // namespace Brannor::Velk
