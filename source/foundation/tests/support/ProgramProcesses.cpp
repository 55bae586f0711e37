#include "ProgramProcesses.h"

#include <filesystem>

namespace Brannor::Velk::Testing {

namespace fs = std::filesystem;

std::vector<int> processesOfProgram(const std::string& path) {
    std::vector<int> pids;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code linkError;
        if (fs::read_symlink(entry.path() / "exe", linkError).string() == path) pids.push_back(std::stoi(name));
    }
    return pids;
}

}  // namespace Brannor::Velk::Testing
