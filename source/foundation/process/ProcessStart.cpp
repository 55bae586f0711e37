/*
 * Checks that a program file exists, logs its command line, starts it and turns the result into an
 * ErrorCode. The two starts differ in what they wait for: startProcess waits for nothing or for
 * the exit, startProcessAwaitingLock for a single-instance lock. The file check comes first in
 * both, so a missing program gives the caller's own code instead of an errno.
 */
#include "foundation/process/ProcessStart.h"

#include "foundation/IPlatformSupport.h"
#include "foundation/LogText.h"
#include "foundation/ScopedDurationLogger.h"
#include "foundation/Utf.h"
#include "foundation/process/DetachedStart.h"
#include "foundation/process/SpawnChild.h"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <optional>

namespace Brannor::Velk {

// For example, "/opt/a" with {"-v", "two words"} gives /opt/a -v "two words".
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

namespace {

// The result is taken by value, so the caller's missingProgramResult keeps its own message while
// code and category carry over.
ErrorCode withMessage(ErrorCode result, const std::string& message) {
    result.message = message;
    return result;
}

// The missing-program result with the path as message, when the program file does not exist.
std::optional<ErrorCode> missingProgram(const std::string& programPath, const std::string& shownPath,
                                        const ErrorCode& missingProgramResult) {
    if (getPlatformSupport().exists(programPath)) return std::nullopt;
    spdlog::error("Can't launch exe as path not found: {}", shownPath);
    return withMessage(missingProgramResult, shownPath);
}

// The arguments may hold a server's URL.
void logCommandLine(const std::string& programPath, const std::vector<std::string>& arguments) {
    spdlog::debug("Command line: {}", textForLog(buildCommandLine(programPath, arguments)));
}

}  // namespace

ErrorCode startProcess(const std::string& programPath, const std::vector<std::string>& arguments,
                       const ErrorCode& missingProgramResult, bool hidden, bool wait, bool elevated,
                       std::chrono::milliseconds waitLimit) {
    // File names on Linux are plain bytes, so the raw path goes to the file check and the start,
    // and the converted one only to messages and the log.
    const std::string shownPath = toValidUtf8(programPath);
    if (std::optional<ErrorCode> missing = missingProgram(programPath, shownPath, missingProgramResult))
        return *missing;

    ScopedDurationLogger duration(wait ? "Starting Process and waiting" : "Starting Process");
    logCommandLine(programPath, arguments);

    // This comes after the file check, so a missing program gives missingProgramResult even when
    // elevation was asked for.
    if (elevated) {
        spdlog::error("Failed to launch process. Error: {}", ENOTSUP);
        return errnoError(ENOTSUP, shownPath, "Starting a program with elevated rights is not supported");
    }

    const SpawnRequest request{programPath, arguments, hidden};
    if (!wait) {
        if (const int error = spawnDetached(request)) return errnoError(error, shownPath);
        return {};
    }

    WaitOutcome outcome;
    // The return value tells only whether the start worked; how the program ended is in outcome.
    if (const int error = spawnAndWait(request, waitLimit, outcome)) return errnoError(error, shownPath);
    switch (outcome.kind) {
        case WaitOutcome::Exited:
            // Exit code 0 gives value 0, still with the path as message. A program ended by signal
            // 9 gives 137 (128 + 9).
            return ErrorCode(outcome.exitCode, std::system_category(), shownPath);
        case WaitOutcome::TimedOut:
            // 259 lies above the 0-255 range of real exit codes, so it cannot be mistaken for one.
            return ErrorCode(kStillRunningExitCode, std::system_category(), shownPath);
        case WaitOutcome::Unknown:
            break;
    }
    // Reached when the exit code was lost, for instance because other code in this process reaped
    // the child first.
    return withMessage(missingProgramResult, shownPath);
}

ErrorCode startProcessAwaitingLock(const std::string& programPath, const std::vector<std::string>& arguments,
                                   const ErrorCode& missingProgramResult, bool hidden, const LockWait& lockWait,
                                   LockWaitOutcome& outcome) {
    // Reset before the early returns, so a failed start does not leave the outcome of an earlier
    // call.
    outcome = LockWaitOutcome{};
    const std::string shownPath = toValidUtf8(programPath);
    if (std::optional<ErrorCode> missing = missingProgram(programPath, shownPath, missingProgramResult))
        return *missing;

    ScopedDurationLogger duration("Starting Process");
    logCommandLine(programPath, arguments);
    if (const int error = startDetached(SpawnRequest{programPath, arguments, hidden}, &lockWait, &outcome))
        return errnoError(error, shownPath);
    return {};
}

}  // namespace Brannor::Velk
