/*
 * Installs the finished build into a temporary stage folder through CMake and inspects the ELF
 * files found there with readelf. The walk over the stage checks each file by itself and collects
 * its name. The names are compared with the expected ones only after the walk, so that an empty
 * stage cannot pass.
 */
#include "CommandOutput.h"
#include "TempEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

using namespace Brannor::Velk::Testing;
namespace fs = std::filesystem;

namespace {

bool isElf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    // A file that cannot be opened or has fewer than four bytes fails the read and counts as not
    // ELF. The literal is split because a hex escape takes in every hex digit after it, and E is
    // one.
    return in.read(magic, sizeof magic) && std::string(magic, 4) == "\x7f" "ELF";
}

std::string sections(const fs::path& path) {
    return runCommand("readelf -S -W '" + path.string() + "' 2>/dev/null").text;
}

}  // namespace

// What the install rules put in place: every program and library without its debug information,
// which lies in a file of its own beside it that the program's debug link names.
TEST(InstallTest, ProgramsAndLibrariesAreInstalledStrippedWithTheirDebugInformationBeside) {
    TempEnvironment env;
    const fs::path stage = env.root() + "/stage";
    const CommandOutput install = runCommand("DESTDIR='" + stage.string() + "' '" CMAKE_COMMAND "' --install '"
                                             BUILD_FOLDER "' --prefix /opt/velk 2>&1");
    ASSERT_EQ(0, install.exitCode) << install.text;

    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(stage)) {
        // Debug files are ELF too but do hold debug sections, so they are left out here and looked
        // up from their program below. A symlink would only repeat the check of its target.
        if (!entry.is_regular_file() || entry.is_symlink() || entry.path().parent_path().filename() == ".debug" ||
            !isElf(entry.path()))
            continue;
        const fs::path& file = entry.path();
        found.insert(file.filename());
        const std::string own = sections(file);
        EXPECT_EQ(std::string::npos, own.find(".debug_")) << file;
        EXPECT_NE(std::string::npos, own.find(".gnu_debuglink")) << file;
        const fs::path debug = file.parent_path() / ".debug" / (file.filename().string() + ".debug");
        ASSERT_TRUE(fs::exists(debug)) << debug;
        EXPECT_NE(std::string::npos, sections(debug).find(".debug_info")) << debug;
        EXPECT_NE(std::string::npos, runCommand("readelf --string-dump=.gnu_debuglink '" + file.string() + "'")
                                         .text.find(debug.filename().string()))
            << file;
    }
    for (const char* name : {"libCorlin.so", "libDerrin.so", "Hollin", "Pellock"})
        EXPECT_EQ(1u, found.count(name)) << name;
}
