#pragma once

#include <spdlog/spdlog.h>

#include <memory>
#include <string>

namespace Brannor::Velk {

// The default logger of the process: level info, info and above flushed at once, a rotating file
// "<log folder>/<logName>.txt" (10 older files, a new file at each start).
void initLogging(const std::string& logName, bool withConsole, bool withThreadId);

void addRotatingFileSink(const std::shared_ptr<spdlog::logger>& logger, const std::string& logName,
                         unsigned maxFiles, bool withThreadId);

// A new "<logName>_<yyyymmddTHHMMSS>_<pid>.txt" after pruning the older files of that log name.
void addTimestampedFileSink(const std::shared_ptr<spdlog::logger>& logger, const std::string& logName,
                            const std::string& subFolder, int keepFiles, bool withThreadId,
                            const std::string& folderOverride);

std::string getLogFolder();
std::string makeTimestampedLogFileName(const std::string& logName);

// Keeps the keepFiles newest time-stamped files of the log name; other names' files stay.
// Throws on a listing or deletion failure (the sink set-up reports it).
void pruneLogFiles(const std::string& folder, const std::string& prefix, int keepFiles);

// Whether a file name is "<prefix>_<yyyymmddTHHMMSS>_<pid>.txt".
bool isTimestampedLogFileOf(const std::string& fileName, const std::string& prefix);

void setLogPattern(spdlog::sink_ptr sink, bool withThreadId);

void enableDebugLogLevel();
bool isDebugLoggingEnabled();

void logStorageError(const std::string& format, const std::string& argument);
void logStorageErrorText(const std::string& text);

// The last step of every program: nothing logs after it.
void shutdownLogging();

}  // namespace Brannor::Velk
