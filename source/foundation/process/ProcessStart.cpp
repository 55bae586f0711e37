#include "foundation/process/ProcessStart.h"

#include "foundation/IPlatformSupport.h"
#include "foundation/LogText.h"
#include "foundation/ScopedDurationLogger.h"
#include "foundation/Utf.h"
#include "foundation/process/SpawnChild.h"

#include <spdlog/spdlog.h>

#include <cerrno>

namespace Brannor::Velk {

std::string buildCommandLine(const std::string& programPath, const std::vector<std::string>& arguments) {
    std::string argumentText;
    for (const auto& argument : arguments) {
        if (!argumentText.empty()) argumentText += ' ';
        if (argument.find(' ') != std::string::npos) {
            argumentText += '"' + argument + '"';
        } else {
            argumentText += argument;
        }
    }
    return argumentText.empty() ? programPath : programPath + " " + argumentText;
}

ErrorCode startProcess(const std::string& programPath, const std::vector<std::string>& arguments,
                       const ErrorCode& missingProgramResult, bool hidden, bool wait, bool elevated,
                       std::chrono::milliseconds waitLimit, WatchedChild* watched) {
    const std::string shownPath = toValidUtf8(programPath);
    ErrorCode missing = missingProgramResult;
    missing.message = shownPath;

    if (!getPlatformSupport().exists(programPath)) {
        spdlog::error("Can't launch exe as path not found: {}", shownPath);
        return missing;
    }

    ScopedDurationLogger duration(wait ? "Starting Process and waiting" : "Starting Process");
    // The arguments may hold a server's URL.
    spdlog::debug("Command line: {}", textForLog(buildCommandLine(programPath, arguments)));

    if (elevated) {
        spdlog::error("Failed to launch process. Error: {}", ENOTSUP);
        return errnoError(ENOTSUP, shownPath, "Starting a program with elevated rights is not supported");
    }

    const SpawnRequest request{programPath, arguments, hidden};
    if (!wait) {
        if (const int error = watched ? watched->start(request) : spawnDetached(request))
            return errnoError(error, shownPath);
        return {};
    }

    WaitOutcome outcome;
    if (const int error = spawnAndWait(request, waitLimit, outcome)) return errnoError(error, shownPath);
    switch (outcome.kind) {
        case WaitOutcome::Exited:
            return ErrorCode(outcome.exitCode, std::system_category(), shownPath);
        case WaitOutcome::TimedOut:
            return ErrorCode(kStillRunningExitCode, std::system_category(), shownPath);
        case WaitOutcome::Unknown:
            break;
    }
    return missing;
}

}  // namespace Brannor::Velk
