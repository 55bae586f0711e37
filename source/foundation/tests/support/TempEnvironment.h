#pragma once

#include <map>
#include <optional>
#include <string>

namespace Brannor::Velk::Testing {

// A fresh private home for one test: HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR, TMPDIR,
// BRANNOR_SYSTEM_DATA_DIR and BRANNOR_PROGRAM_ROOT point below a new temporary folder (mode 0700
// where the platform layer checks it). Everything is restored and removed on destruction.
class TempEnvironment {
public:
    TempEnvironment();
    ~TempEnvironment();
    TempEnvironment(const TempEnvironment&) = delete;
    TempEnvironment& operator=(const TempEnvironment&) = delete;

    const std::string& root() const { return root_; }
    std::string home() const { return root_ + "/home"; }
    std::string dataHome() const { return root_ + "/home/.local/share"; }
    std::string runtimeDir() const { return root_ + "/run"; }
    std::string tmpDir() const { return root_ + "/tmp"; }
    std::string systemDataDir() const { return root_ + "/system"; }
    std::string programRoot() const { return root_ + "/programs"; }

    // Sets (or with nullopt unsets) a variable until destruction.
    void setVariable(const std::string& name, const std::optional<std::string>& value);

private:
    std::string root_;
    std::map<std::string, std::optional<std::string>> saved_;
};

// Reads a whole file; empty when missing.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

// The path of a program built beside the tests (CMake passes the build folder in).
std::string buildPath(const std::string& relative);

}  // namespace Brannor::Velk::Testing
