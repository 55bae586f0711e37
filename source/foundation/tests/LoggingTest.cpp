/*
 * Checks log file naming, rotation and pruning, the debug switch and the exact text of logged
 * lines. Rotation is driven by a helper program, so each run is a fresh process opening the same
 * file, while the timestamped sinks are attached to loggers inside the test. The remaining tests
 * read a LogCapture, which gives each line as level, bar and message. The file tests need a
 * TempEnvironment before the first log call, since the log folder follows the environment.
 */
#include "foundation/Logging.h"
#include "foundation/ScopedDurationLogger.h"

#include "LogCapture.h"
#include "TempEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <thread>

namespace Brannor::Velk {
namespace {

namespace fs = std::filesystem;
using Testing::LogCapture;
using Testing::readFile;
using Testing::TempEnvironment;
using Testing::writeFile;

// std::system waits for the program to end, so the next call finds a finished file. The shell
// splits args, so "pellock --silent" arrives as two arguments. A failed ASSERT_EQ leaves only this
// helper, not the calling test.
void runLogWriter(const std::string& args) {
    const std::string command = Testing::buildPath("source/foundation/tests/foundation_log_writer") + " " + args;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Comparing whole sets makes the directory order irrelevant and also catches files that should not
// be there. The iterator throws if the folder does not exist.
std::set<std::string> filesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

TEST(Logging, RotatingFileInTheLogFolder) {
    TempEnvironment env;
    const std::string folder = env.dataHome() + "/Brannor/Qorvane/Logs";
    EXPECT_EQ(getLogFolder(), folder);

    runLogWriter("Hollin");
    const std::string first = readFile(folder + "/Hollin.txt");
    // "[date time offset] [info] [thread] message"
    EXPECT_TRUE(std::regex_search(first, std::regex(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{2}:?\d{2}\] \[info\] \[\d+\] run of Hollin\n$)")))
        << first;

    // The second run must move the first file to ".1" with its content unchanged.
    runLogWriter("Hollin");
    EXPECT_EQ(readFile(folder + "/Hollin.1.txt"), first);

    // These ten runs make twelve in all, yet only eleven files may remain: the current one and .1
    // to .10. The oldest has been dropped.
    for (int i = 0; i < 10; ++i) runLogWriter("Hollin");
    std::set<std::string> expected = {"Hollin.txt"};
    for (int i = 1; i <= 10; ++i) expected.insert("Hollin." + std::to_string(i) + ".txt");
    EXPECT_EQ(filesIn(folder), expected);
}

TEST(Logging, EmptyFileIsNotRotated) {
    TempEnvironment env;
    runLogWriter("pellock --silent");
    // If an empty file were rotated, this second run would leave a pellock.1.txt as well.
    runLogWriter("pellock --silent");
    EXPECT_EQ(filesIn(getLogFolder()), std::set<std::string>{"pellock.txt"});
}

TEST(Logging, TimestampedFileNames) {
    TempEnvironment env;
    const std::string name = makeTimestampedLogFileName("Corlin");
    // The time is checked by its shape only, as the clock moves on, but the process id must match
    // exactly.
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(Corlin_\d{8}T\d{6}_)" + std::to_string(::getpid()) + R"(\.txt)")))
        << name;
    EXPECT_TRUE(isTimestampedLogFileOf(name, "Corlin"));
    // Each name breaks one part of the pattern: an extra name part, a longer name, no process id,
    // a time without seconds, another extension, or no timestamp at all.
    for (const char* other : {"Corlin_x_20240131T084500_1.txt", "CorlinX_20240131T084500_1.txt",
                              "Corlin_20240131T084500_.txt", "Corlin_20240131T0845_1.txt", "Corlin_20240131T084500_1.log",
                              "Corlin.txt"}) {
        EXPECT_FALSE(isTimestampedLogFileOf(other, "Corlin")) << other;
    }
}

TEST(Logging, TimestampedSinkPrunesOnlyItsOwnName) {
    TempEnvironment env;
    const std::string folder = env.root() + "/clients";
    fs::create_directories(folder);
    for (int i = 0; i < 12; ++i) {
        // The names sort in order of age: i = 0 gives Corlin_20240100T000010_1.txt and i = 11
        // gives Corlin_20240101T000021_1.txt. Day 00 is no real date, so the names must be matched
        // by digits alone.
        writeFile(folder + "/Corlin_2024010" + std::to_string(i / 10) + "T0000" + std::to_string(10 + i) + "_1.txt", "old");
    }
    writeFile(folder + "/Corlin_x_20200101T000000_1.txt", "longer name");
    writeFile(folder + "/Derrin_20200101T000000_1.txt", "other name");

    auto logger = std::make_shared<spdlog::logger>("test");
    addTimestampedFileSink(logger, "Corlin", "Clients", 10, false, folder);
    ASSERT_EQ(logger->sinks().size(), 1u);
    logger->info("hello");
    logger->flush();

    const auto names = filesIn(folder);
    // Of the twelve old files ten stay, beside the new file and the two that belong to other
    // names. The limit of 10 thus does not count the file just opened.
    EXPECT_EQ(names.size(), 10u + 1u + 2u);
    EXPECT_FALSE(names.count("Corlin_20240100T000010_1.txt")) << "oldest pruned";
    EXPECT_FALSE(names.count("Corlin_20240100T000011_1.txt"));
    EXPECT_TRUE(names.count("Corlin_20240100T000012_1.txt"));
    EXPECT_TRUE(names.count("Corlin_x_20200101T000000_1.txt"));
    EXPECT_TRUE(names.count("Derrin_20200101T000000_1.txt"));
    const std::string current = readFile(folder + "/" + makeTimestampedLogFileName("Corlin"));
    EXPECT_TRUE(std::regex_search(current, std::regex(R"(\] \[info\] hello\n$)"))) << current;
}

TEST(Logging, TimestampedSinkDefaultsToClientsSubfolder) {
    TempEnvironment env;
    auto logger = std::make_shared<spdlog::logger>("test");
    // An empty folder argument selects the "Clients" subfolder of the log folder, which does not
    // exist beforehand.
    addTimestampedFileSink(logger, "Derrin", "Clients", 10, true, "");
    EXPECT_TRUE(fs::exists(getLogFolder() + "/Clients/" + makeTimestampedLogFileName("Derrin")));
}

TEST(Logging, DebugLevelSwitch) {
    // Capturing starts at info level, so the first debug line is dropped and the switch has
    // something to change.
    LogCapture log(spdlog::level::info);
    EXPECT_FALSE(isDebugLoggingEnabled());
    spdlog::debug("hidden");
    enableDebugLogLevel();
    EXPECT_TRUE(isDebugLoggingEnabled());
    spdlog::debug("shown");
    EXPECT_EQ(log.text(), "info|set log level to DEBUG\ndebug|shown\n");
}

TEST(Logging, ScopedDurationLogger) {
    LogCapture log(spdlog::level::info);
    {
        ScopedDurationLogger scoped("x");
        // The sleep lasts longer than one millisecond because the pattern below rejects a duration
        // of 0.
        std::this_thread::sleep_for(std::chrono::microseconds(1900));
    }
    EXPECT_TRUE(std::regex_match(log.text(), std::regex("info\\|x --- START\ninfo\\|x --- END: duration [1-9]\\d*ms\n")))
        << log.text();

    log.clear();
    { ScopedDurationLogger scoped(std::string(200, 'n')); }
    const std::string text = log.text();
    // Skips the START line. The 99-character limit applies to the finished message, so with a name
    // of 200 letters the END part and the duration are cut off too.
    const auto endLine = text.substr(text.find('\n') + 1);
    EXPECT_EQ(endLine, "info|" + std::string(99, 'n') + "\n") << "cut to 99 characters";
}

TEST(Logging, StorageErrorLines) {
    LogCapture log(spdlog::level::info);
    logStorageError("Settings file could not be read at: \"{}\"", "/x/settings.json");
    // This variant takes its text literally, so braces in it are not treated as a placeholder.
    logStorageErrorText("plain {}");
    EXPECT_EQ(log.text(), "error|Settings file could not be read at: \"/x/settings.json\"\nerror|plain {}\n");
}

}  // namespace
}  // namespace Brannor::Velk
