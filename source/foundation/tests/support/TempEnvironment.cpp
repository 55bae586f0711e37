/*
 * Builds a private folder tree, points the process's environment variables into it, and undoes
 * both at the end. The variables belong to the whole process, so overlapping instances must end in
 * reverse order for the first values to come back.
 */
#include "TempEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace Brannor::Velk::Testing {

namespace fs = std::filesystem;

TempEnvironment::TempEnvironment() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/velk-test-XXXXXX";
    // mkdtemp replaces the X letters in place, so pattern holds the real folder name afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    for (const auto& dir : {home(), dataHome(), runtimeDir(), tmpDir(), systemDataDir(), programRoot()}) {
        fs::create_directories(dir);
    }
    ::chmod(runtimeDir().c_str(), 0700);
    setVariable("HOME", home());
    setVariable("XDG_DATA_HOME", dataHome());
    setVariable("XDG_RUNTIME_DIR", runtimeDir());
    setVariable("TMPDIR", tmpDir());
    setVariable("BRANNOR_SYSTEM_DATA_DIR", systemDataDir());
    setVariable("BRANNOR_PROGRAM_ROOT", programRoot());
}

TempEnvironment::~TempEnvironment() {
    // A variable that did not exist before is removed again, not left empty.
    for (const auto& [name, value] : saved_) {
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
    std::error_code ec;
    // Tests may leave read-only folders behind; make them removable first.
    for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // chmod follows symbolic links, so links are left out; otherwise the mode of a folder
        // outside root_ could change.
        if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
    }
    fs::remove_all(root_, ec);
}

void TempEnvironment::setVariable(const std::string& name, const std::optional<std::string>& value) {
    // Only the first change saves the old value: with A=1, setting 2 and then 3 still restores 1.
    if (!saved_.count(name)) {
        const char* old = std::getenv(name.c_str());
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string& path, const std::string& content) {
    // Creates the parent folders first, since ofstream does not.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string buildPath(const std::string& relative) {
    return std::string(VELK_BUILD_DIR) + "/" + relative;
}

}  // namespace Brannor::Velk::Testing
