/*
 * Shares one spdlog logger among the sessions of the process by counting attaches and detaches,
 * with one mutex guarding both the count and the swap of the default logger. Each attach needs its
 * own detach: after two attaches the first detach leaves the count at 1, the second brings it to 0
 * and puts the quiet logger back.
 */
#include "RuntimeLogging.h"

#include "client/connection/ClientLogFiles.h"
#include "foundation/FolderKind.h"
#include "foundation/IPlatformSupport.h"
#include "foundation/Logging.h"

#include <spdlog/spdlog.h>

namespace BrannorRuntime {

using namespace Brannor::Velk;

namespace {
int attachCount = 0;
constexpr const char* kLoggerName = "client";
}  // namespace

std::string runtimeLogFolder() {
    IPlatformSupport& platform = getPlatformSupport();
    return platform.getFolder(LogFiles, "Brannor Runtime") + platform.getPathSeparator() + "Logs";
}

void ensureQuietDefaultLogger() {
    std::lock_guard lock(clientLoggingMutex());
    if (!spdlog::default_logger_raw()) installQuietDefaultLogger();
}

void attachClientLogger(IOrbase*, const std::string& logName) {
    std::lock_guard lock(clientLoggingMutex());
    ++attachCount;
    // Later sessions only raise the count; their log name goes unused.
    if (spdlog::get(kLoggerName)) return;
    auto logger = std::make_shared<spdlog::logger>(kLoggerName);
    logger->set_level(spdlog::level::info);
    addTimestampedFileSink(logger, logFileBaseName(logName), "Clients", 10, false, runtimeLogFolder());
    spdlog::set_default_logger(logger);
    // Flushing starts below the logger's own info level, so each line it writes is flushed at
    // once.
    spdlog::flush_on(spdlog::level::debug);
}

void detachClientLogger(IOrbase*) {
    std::lock_guard lock(clientLoggingMutex());
    if (!spdlog::get(kLoggerName)) return;
    if (--attachCount <= 0) {
        spdlog::drop(kLoggerName);
        installQuietDefaultLogger();
    }
}

}  // namespace BrannorRuntime
