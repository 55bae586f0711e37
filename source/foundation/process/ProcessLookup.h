#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace Brannor::Velk {

// Whether any process has a module (its program file or a mapped library) whose path ends with
// modulePath, compared with A-Z folded. With processNames, every matching process appends its
// program name (valid UTF-8) and the whole list is walked; the result is then whether the list
// is not empty. Processes that cannot be read are skipped.
bool isProcessRunningWithPath(const std::string& modulePath, std::vector<std::string>* processNames = nullptr);

// The module test on one process. lowerPath must already be lower-cased. processName, when
// given, receives the program's name whenever the process has a readable module.
bool processHasModuleWithPath(pid_t pid, const std::string& lowerPath, std::string* processName = nullptr);

// Whether a process runs whose program file name equals imageName byte for byte.
bool isProcessRunning(const std::string& imageName);

bool endsWith(const std::string& text, const std::string& suffix);
// Folds A-Z only, in place.
void toLowerAscii(std::string& text);

// The program file of the first process with that program file name: the process list first,
// then argv[0] of each process (or only that when the "fallbacktowmi" flag file exists).
// executablePath is written only when the result is true.
bool findProcessByImageName(const std::string& imageName, std::string& executablePath);
bool findProcessByEnumeration(const std::string& imageName, std::string& executablePath);
// The second method: the base name of argv[0] of each process of this user whose program file can
// be read; the result is that program file.
bool findProcessByWmi(const std::string& imageName, std::string& executablePath);

// Whether the process runs as root.
bool isProcessElevated(pid_t pid);

// Whether the developer flag file "fallbacktowmi" exists in the desktop app's folder.
bool isWmiFallbackForced();

}  // namespace Brannor::Velk
