#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Brannor::Velk::Testing {

// Fields of /proc/<pid>/stat after the program name.
struct ProcessStat {
    char state = '?';
    int parent = -1;
    int session = -1;
};

// Nothing once the process has gone.
std::optional<ProcessStat> processStat(int pid);

// The processes that run the program file at path (zombies have no program file to read).
std::vector<int> processesOfProgram(const std::string& path);

}  // namespace Brannor::Velk::Testing
