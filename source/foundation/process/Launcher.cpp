/*
 * Turns launcher requests into calls of the process and URL helpers. The service and the desktop
 * app are found under the installed program path and started with a Velk error code that is passed
 * along for a failed start. The waiting start and the running check pass the same lock name, so
 * both ask about the same lock. Nothing is kept between calls, so the methods need no particular
 * order.
 */
#include "foundation/process/Launcher.h"

#include "foundation/LinuxSingleInstanceLocker.h"
#include "foundation/Utf.h"
#include "foundation/VelkErrorCategory.h"
#include "foundation/process/DetachedStart.h"
#include "foundation/process/InstalledPrograms.h"
#include "foundation/process/ProcessStart.h"
#include "foundation/process/ShellOpen.h"

#include <spdlog/spdlog.h>

namespace Brannor::Velk {

namespace {

std::string joinWithBlanks(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) text += ' ';
        text += part;
    }
    return text;
}

std::string servicePath() { return resolveInstalledProgramPath("Hollin", KnownProgramFolder::ProgramFilesCommon); }

}  // namespace

// Options that are off add nothing, so default options give an empty list. The order of the
// arguments is fixed here, not by the caller.
std::vector<std::string> buildDesktopAppArguments(const DesktopAppLaunchOptions& options) {
    std::vector<std::string> arguments;
    if (options.qmlDebug) {
        spdlog::info("Enabling QML debugging on port {}. Blocking: {}", kQmlDebuggerPort, options.wait);
        // With qmlDebugBlock set this starts "-qmljsdebugger=port:65000,block,services:"; without
        // it the "block," part is simply absent.
        arguments.push_back(fmt::format(
            "-qmljsdebugger=port:{},{}services:DebugMessages,QmlDebugger,V8Debugger,QmlInspector,DebugTranslation",
            kQmlDebuggerPort, options.qmlDebugBlock ? "block," : ""));
    }
    if (options.noInternet) arguments.emplace_back("--nointernet");
    if (options.fromService) arguments.emplace_back("--fromhollin");
    if (options.wait) arguments.emplace_back("--wait");
    if (options.shutdownRequest) arguments.emplace_back("--shutdownrequest");
    if (options.minVersionWarning) arguments.emplace_back("--minversionwarning");
    return arguments;
}

ErrorCode Launcher::startService() {
    return startProcess(servicePath(), {}, makeVelkCode(VelkErrorStartingHollin), /*hidden=*/true, /*wait=*/false,
                        /*elevated=*/false);
}

ErrorCode Launcher::startServiceAwaitingLock(std::chrono::milliseconds limit, std::chrono::milliseconds poll,
                                             LockWaitOutcome& outcome) {
    const LockWait lockWait{singleInstanceLockPath("Hollin"), limit, poll};
    return startProcessAwaitingLock(servicePath(), {}, makeVelkCode(VelkErrorStartingHollin), /*hidden=*/true,
                                    lockWait, outcome);
}

ErrorCode Launcher::startDesktopApp(const DesktopAppLaunchOptions& options) {
    const std::string path = resolveInstalledProgramPath("Qorvane", KnownProgramFolder::ProgramFiles);
    const std::vector<std::string> arguments = buildDesktopAppArguments(options);
    // The joined text is for the log only; the program gets the separate arguments, so no quoting
    // is needed.
    spdlog::info("{}", joinWithBlanks(arguments));
    return startProcess(path, arguments, makeVelkCode(VelkErrorStartingQorvane), /*hidden=*/false, /*wait=*/false,
                        /*elevated=*/false);
}

ErrorCode Launcher::openUrl(const std::string& url) {
    // Only web pages: a file URL, a path or an option-like text must never reach the opener.
    if (!isBrowserUrl(url)) {
        // A refused text can hold any bytes, so it is made valid UTF-8 before it goes into the
        // error.
        return makeVelkCode(VelkGeneralFailure, toValidUtf8(url),
                            "Failed to open URL with error: only http and https URLs are opened");
    }
    return shellOpen(url);
}

bool Launcher::isServiceRunning() { return isSingleInstanceLockHeld("Hollin"); }

}  // namespace Brannor::Velk
