#include "foundation/process/Launcher.h"

#include "foundation/LinuxSingleInstanceLocker.h"
#include "foundation/Utf.h"
#include "foundation/VelkErrorCategory.h"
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

}  // namespace

std::vector<std::string> buildDesktopAppArguments(const DesktopAppLaunchOptions& options) {
    std::vector<std::string> arguments;
    if (options.qmlDebug) {
        spdlog::info("Enabling QML debugging on port {}. Blocking: {}", kQmlDebuggerPort, options.wait);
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

ErrorCode Launcher::startService() { return startServiceInto(nullptr); }

ErrorCode Launcher::startServiceInto(WatchedChild* watched) {
    const std::string path = resolveInstalledProgramPath("Hollin", KnownProgramFolder::ProgramFilesCommon);
    return startProcess(path, {}, makeVelkCode(VelkErrorStartingHollin), /*hidden=*/true, /*wait=*/false,
                        /*elevated=*/false, kProcessWaitLimit, watched);
}

ErrorCode Launcher::startWatchedService() {
    auto child = std::make_unique<WatchedChild>();
    ErrorCode result = startServiceInto(child.get());
    std::lock_guard lock(mutex_);
    watched_ = std::move(child);
    return result;
}

std::optional<int> Launcher::serviceExitStatus() {
    std::lock_guard lock(mutex_);
    if (!watched_) return std::nullopt;
    const std::optional<WaitOutcome> outcome = watched_->ended();
    if (!outcome) return std::nullopt;
    watched_.reset();
    return outcome->kind == WaitOutcome::Exited ? outcome->exitCode : -1;
}

ErrorCode Launcher::startDesktopApp(const DesktopAppLaunchOptions& options) {
    const std::string path = resolveInstalledProgramPath("Qorvane", KnownProgramFolder::ProgramFiles);
    const std::vector<std::string> arguments = buildDesktopAppArguments(options);
    spdlog::info("{}", joinWithBlanks(arguments));
    return startProcess(path, arguments, makeVelkCode(VelkErrorStartingQorvane), /*hidden=*/false, /*wait=*/false,
                        /*elevated=*/false);
}

ErrorCode Launcher::openUrl(const std::string& url) {
    // Only web pages: a file URL, a path or an option-like text must never reach the opener.
    if (!isBrowserUrl(url)) {
        return makeVelkCode(VelkGeneralFailure, toValidUtf8(url),
                            "Failed to open URL with error: only http and https URLs are opened");
    }
    return shellOpen(url);
}

bool Launcher::isServiceRunning() {
    const bool running = isSingleInstanceLockHeld("Hollin");
    if (running) {
        std::lock_guard lock(mutex_);
        watched_.reset();
    }
    return running;
}

}  // namespace Brannor::Velk
