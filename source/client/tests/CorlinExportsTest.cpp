/*
 * Runs nm and readelf over both builds of the library and drives the test host through InitDll,
 * ExitDll and a create with null application info. The tool checks go through commandOutput, which
 * hands back a command's whole standard output as text to split and search. The host checks need
 * no tool: they compare the lines that the host printed.
 */
#include "CorlinTestSupport.h"

#include <array>
#include <cstdio>
#include <memory>

using namespace Brannor::Velk::Testing;

namespace {

std::string commandOutput(const std::string& command) {
    std::string text;
    // With pclose as the deleter the child is waited for on every return, and unique_ptr skips the
    // deleter when popen gave null.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return text;
    std::array<char, 4096> chunk{};
    while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe.get())) text.append(chunk.data(), n);
    return text;
}

}  // namespace

TEST(CorlinExportsTest, ExactlyTheThreeFunctionsAreExported) {
    for (const char* library : {LIBRARY_UNDER_TEST, TEST_TIMINGS_LIBRARY}) {
        const auto lines = splitLines(commandOutput(std::string("nm -D --defined-only ") + library));
        std::vector<std::string> names;
        // An nm line ends in the symbol name, so the text after the last space is the name.
        // Without a space, npos + 1 wraps to 0 and the whole line is kept.
        for (const auto& line : lines) names.push_back(line.substr(line.rfind(' ') + 1));
        std::sort(names.begin(), names.end());
        EXPECT_EQ((std::vector<std::string>{"CreateVelkClientService", "ExitDll", "InitDll"}), names) << library;
        // The library brings its own logging: nothing of the shared spdlog.
        EXPECT_EQ(std::string::npos, commandOutput(std::string("readelf -d ") + library).find("libspdlog")) << library;
    }
}

TEST_F(CorlinLibraryTest, InitDllAndExitDllCount) {
    const HostRun first = runHost({"exit"});
    EXPECT_TRUE(first.has("exit false"));
    const HostRun paired = runHost({"init", "init", "exit", "exit"});
    EXPECT_EQ((std::vector<std::string>{"init true", "init true", "exit true", "exit true", "done"}), paired.lines);
    const HostRun unbalanced = runHost({"init", "init", "exit", "exit", "exit"});
    EXPECT_EQ("exit false", unbalanced.lines.at(4));
}

TEST_F(CorlinLibraryTest, NullApplicationInfoGivesNullWithoutStartingAnything) {
    stageService();
    const HostRun run = runHost({"createnull"});
    EXPECT_TRUE(run.has("createnull null"));
    EXPECT_TRUE(record().empty());
}
