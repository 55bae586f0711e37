#pragma once

#include <string>
#include <vector>

namespace Brannor::Velk::Testing {

// The processes that run the program file at path (zombies have no program file to read).
std::vector<int> processesOfProgram(const std::string& path);

}  // namespace Brannor::Velk::Testing
