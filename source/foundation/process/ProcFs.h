#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Reading other processes through /proc. Processes that cannot be read are reported as such and
// never make a caller fail as a whole.
namespace Brannor::Velk::ProcFs {

// The numbers of all processes (thread-group leaders). False when /proc cannot be listed.
bool listProcessIds(std::vector<pid_t>& pids);

// The program file of a process, without the kernel's " (deleted)" mark. 0 or the errno of the read.
int readExecutablePath(pid_t pid, std::string& path);

// The file paths mapped into a process (its program and every loaded library), in map order,
// consecutive duplicates folded, " (deleted)" removed. False when the map cannot be read.
bool readMappedFilePaths(pid_t pid, std::vector<std::string>& paths);

// argv[0] of a process as it was started. False when unreadable or empty.
bool readFirstArgument(pid_t pid, std::string& argument);

// The effective user of a process from its status. 0, or -1 when the file cannot be read, or
// -2 when it holds no readable Uid line.
int readEffectiveUid(pid_t pid, uid_t& uid);

// "a/b/c" gives c; a text without "/" gives itself.
std::string baseName(const std::string& path);

// Removes a trailing " (deleted)" that the kernel adds to paths of replaced or removed files.
std::string withoutDeletedMark(std::string path);

}  // namespace Brannor::Velk::ProcFs
