/*
 * Looks up processes through Linux's /proc, where a process may end between two reads.
 */
#include "ProgramProcesses.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace Brannor::Velk::Testing {

namespace fs = std::filesystem;

std::optional<ProcessStat> processStat(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // The program name may hold spaces and parentheses: the fields follow its last ')'.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    ProcessStat stat;
    int group = -1;
    // For "42 (a b) S 1 42 40" this reads S, 1, 42 and 40; the group is read only to reach the
    // session behind it.
    fields >> stat.state >> stat.parent >> group >> stat.session;
    return fields ? std::optional(stat) : std::nullopt;
}

std::vector<int> processesOfProgram(const std::string& path) {
    std::vector<int> pids;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        // Only all-digit names are process ids; this also keeps names such as "self" from
        // std::stoi.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code linkError;
        // A link that cannot be read gives an empty path, which matches no real program path.
        if (fs::read_symlink(entry.path() / "exe", linkError).string() == path) pids.push_back(std::stoi(name));
    }
    return pids;
}

}  // namespace Brannor::Velk::Testing
