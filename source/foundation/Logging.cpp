/*
 * Sets up the process's spdlog logging and manages its log files on disk. initLogging installs the
 * default logger with an optional console sink and a file that rotates at start; other sinks write
 * to files with a time stamp in the name, of which old ones are pruned. makeTimestampedLogFileName
 * and isTimestampedLogFileOf describe the same name format, so they must change together or
 * pruning no longer finds its files. A log file that cannot be opened is reported and the program
 * goes on without it.
 */
#include "Logging.h"

#include "IPlatformSupport.h"

#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Brannor::Velk {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxLogFileSize = 10737418240ull;  // 10 GiB: rotation happens at start only
constexpr const char* kPatternWithThread = "[%Y-%m-%d %T %z] [%l] [%t] %v";
constexpr const char* kPatternWithoutThread = "[%Y-%m-%d %T %z] [%l] %v";

bool allDigits(const std::string& text, std::size_t from, std::size_t count) {
    // Checked first, as the iterators below must not pass the end. A count of 0 within the text
    // returns true.
    if (from + count > text.size()) return false;
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                       text.begin() + static_cast<std::ptrdiff_t>(from + count),
                       [](unsigned char c) { return c >= '0' && c <= '9'; });
}

void ensureFolder(const std::string& folder) {
    IPlatformSupport& platform = getPlatformSupport();
    // The result is dropped because the steps that follow throw when the folder cannot be used,
    // and the callers log that.
    if (!platform.exists(folder)) (void)platform.createDirectories(folder);
}

// Opening a FIFO for writing waits for a reader, for ever: one in the log file's place goes.
void removeFifo(const std::string& path) {
    // Has to run before the sink opens the path. stat follows links, so for a link to a FIFO it is
    // the link that is removed.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) ::unlink(path.c_str());
}

}  // namespace

std::string getLogFolder() {
    IPlatformSupport& platform = getPlatformSupport();
    return platform.getFolder(LogFiles, "Qorvane") + platform.getPathSeparator() + "Logs";
}

void setLogPattern(spdlog::sink_ptr sink, bool withThreadId) {
    sink->set_pattern(withThreadId ? kPatternWithThread : kPatternWithoutThread);
}

void initLogging(const std::string& logName, bool withConsole, bool withThreadId) {
    auto logger = std::make_shared<spdlog::logger>("");
    // Installed before the file sink is added, so that a failure to open the file is reported on
    // the console. Without a console sink the logger has no sink yet and that report is lost.
    spdlog::set_default_logger(logger);
    if (withConsole) {
        logger->sinks().push_back(std::make_shared<spdlog::sinks::ansicolor_stdout_sink_mt>(spdlog::color_mode::automatic));
    }
    addRotatingFileSink(logger, logName, 10, withThreadId);
    logger->set_level(spdlog::level::info);
    // Lines of level info and above are flushed as they are written; debug lines may wait in the
    // buffer until the next of those.
    spdlog::flush_on(spdlog::level::info);
}

void addRotatingFileSink(const std::shared_ptr<spdlog::logger>& logger, const std::string& logName, unsigned maxFiles,
                         bool withThreadId) {
    const std::string folder = getLogFolder();
    const std::string path = folder + getPlatformSupport().getPathSeparator() + logName + ".txt";
    try {
        ensureFolder(folder);
        removeFifo(path);
        // The last argument rotates at open: the log of the previous run becomes <name>.1.txt,
        // older ones move up by one, and the oldest goes once maxFiles of them exist.
        auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(path, kMaxLogFileSize, maxFiles, true);
        // The sink lets everything through, which leaves the logger's level as the one switch;
        // enableDebugLogLevel relies on that.
        sink->set_level(spdlog::level::trace);
        setLogPattern(sink, withThreadId);
        // The sink list has no lock of its own: add sinks before other threads log through this
        // logger.
        logger->sinks().push_back(sink);
    } catch (const std::exception& e) {
        spdlog::error("Error creating log file {}, {}", e.what(), path);
    }
}

std::string makeTimestampedLogFileName(const std::string& logName) {
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &local);
    // The process id keeps two processes that start within the same second from sharing a file.
    return logName + "_" + stamp + "_" + std::to_string(getPlatformSupport().getProcessId()) + ".txt";
}

bool isTimestampedLogFileOf(const std::string& fileName, const std::string& prefix) {
    // <prefix>_<8 digits>T<6 digits>_<digits>.txt: a longer log name that merely starts with the
    // prefix ("Corlin_x_..." for "Corlin") does not match.
    if (fileName.compare(0, prefix.size(), prefix) != 0) return false;
    // For prefix "Corlin" the first underscore is at 6, the date at 7, the T at 15, the time at
    // 16, the second underscore at 22 and the process id at 23.
    std::size_t pos = prefix.size();
    if (pos >= fileName.size() || fileName[pos] != '_') return false;
    ++pos;
    if (!allDigits(fileName, pos, 8) || pos + 8 >= fileName.size() || fileName[pos + 8] != 'T') return false;
    pos += 9;
    if (!allDigits(fileName, pos, 6) || pos + 6 >= fileName.size() || fileName[pos + 6] != '_') return false;
    pos += 7;
    const std::string suffix = ".txt";
    // Asks for at least one digit before ".txt", and keeps the unsigned subtraction below from
    // wrapping around. With the process id at 23 a name needs 28 characters.
    if (fileName.size() < pos + 1 + suffix.size()) return false;
    const std::size_t digits = fileName.size() - suffix.size() - pos;
    return allDigits(fileName, pos, digits) && fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void pruneLogFiles(const std::string& folder, const std::string& prefix, int keepFiles) {
    std::vector<fs::path> matching;
    // Throws when the folder cannot be read; addTimestampedFileSink catches that, and then adds no
    // sink. The names are collected first so that nothing is removed while the folder is being
    // walked.
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file() && isTimestampedLogFileOf(entry.path().filename().string(), prefix)) {
            matching.push_back(entry.path());
        }
    }
    std::sort(matching.begin(), matching.end());  // fixed-width time stamps: oldest first
    // Signed on purpose: 3 files with 5 to keep give -2 and the loop does not run, where an
    // unsigned difference would be huge. A negative keepFiles counts as 0 and removes all matching
    // files.
    const long excess = static_cast<long>(matching.size()) - std::max(keepFiles, 0);
    for (long i = 0; i < excess; ++i) fs::remove(matching[static_cast<std::size_t>(i)]);
}

void addTimestampedFileSink(const std::shared_ptr<spdlog::logger>& logger, const std::string& logName,
                            const std::string& subFolder, int keepFiles, bool withThreadId,
                            const std::string& folderOverride) {
    const std::string separator = getPlatformSupport().getPathSeparator();
    // An override replaces the whole folder, and subFolder is then ignored.
    const std::string dir = !folderOverride.empty() ? folderOverride : getLogFolder() + separator + subFolder;
    const std::string path = dir + separator + makeTimestampedLogFileName(logName);
    try {
        ensureFolder(dir);
        // Runs before the new file exists, so keepFiles counts older files only: with 5, up to six
        // are there afterwards.
        pruneLogFiles(dir, logName, keepFiles);
        // false appends to an existing file instead of emptying it.
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, false);
        sink->set_level(spdlog::level::trace);
        setLogPattern(sink, withThreadId);
        logger->sinks().push_back(sink);
    } catch (const std::exception& e) {
        spdlog::error("Error creating log file {}, {}", e.what(), path);
    }
}

void enableDebugLogLevel() {
    auto logger = spdlog::default_logger();
    // The default logger is null after shutdownLogging.
    if (!logger) return;
    logger->info("set log level to DEBUG");
    logger->set_level(spdlog::level::debug);
}

bool isDebugLoggingEnabled() {
    auto logger = spdlog::default_logger();
    // spdlog's levels rise from trace to critical, so a logger set to trace counts as debugging
    // too.
    return logger && logger->level() <= spdlog::level::debug;
}

void logStorageError(const std::string& format, const std::string& argument) {
    // The format is known only at run time, so fmt::runtime is needed to get past the compile-time
    // check of format strings.
    spdlog::error(fmt::runtime(format), argument);
}

// The text goes in as an argument, so braces in it are printed and not read as placeholders.
void logStorageErrorText(const std::string& text) { spdlog::error("{}", text); }

// Drops the loggers, the default one included: threads that log through spdlog's free functions
// have to be done before this.
void shutdownLogging() { spdlog::shutdown(); }

}  // namespace Brannor::Velk
