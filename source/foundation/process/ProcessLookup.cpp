/*
 * Answers whether a program runs, where its file is and whether it runs as root, by scanning /proc
 * through ProcFs. Each search takes a fresh list of pids and then examines them one by one;
 * processes that cannot be read are skipped, so one of them never ends a search. Looking up a path
 * by image name first compares the names of the program files and, if that finds nothing, goes
 * through the processes again by argv[0]. Both passes write the caller's path only when they
 * succeed.
 */
#include "foundation/process/ProcessLookup.h"

#include "foundation/FolderKind.h"
#include "foundation/IPlatformSupport.h"
#include "foundation/Utf.h"
#include "foundation/process/ProcFs.h"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <unistd.h>

namespace Brannor::Velk {

namespace {

// "Qorvane.exe" shows as "Qorvane".
std::string displayName(std::string name) {
    // Any three-character extension is cut, not just "exe": "tool.bin" gives "tool". The size test
    // leaves a bare ".exe" alone.
    if (name.size() > 4 && name[name.size() - 4] == '.') name.resize(name.size() - 4);
    return toValidUtf8(name);
}

// Errors that only mean the process is gone, belongs to someone else or is a kernel thread.
bool isUnreadableProcess(int error) {
    return error == ENOENT || error == EACCES || error == EPERM || error == ESRCH;
}

}  // namespace

bool endsWith(const std::string& text, const std::string& suffix) {
    // The size test comes first because the subtraction would wrap around for a text shorter than
    // the suffix.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void toLowerAscii(std::string& text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
}

// lowerPath must already be in lower case, since only the module's side is lowered here. The
// comparison is with the end of each module path, so "qorvane/app" matches "/opt/Qorvane/App".
bool processHasModuleWithPath(pid_t pid, const std::string& lowerPath, std::string* processName) {
    std::string executable;
    const bool haveExecutable = ProcFs::readExecutablePath(pid, executable) == 0;
    std::vector<std::string> modules;
    // Either source is enough: the maps of a process may be unreadable while its program link is
    // not, or the reverse.
    if (!ProcFs::readMappedFilePaths(pid, modules) && !haveExecutable) return false;
    if (haveExecutable) modules.insert(modules.begin(), executable);
    if (modules.empty()) return false;

    // The name is set before the search, so it is filled even when no module matches; it means
    // something only together with a true result.
    if (processName) *processName = haveExecutable ? displayName(ProcFs::baseName(executable)) : std::string();

    for (const auto& module : modules) {
        if (module.size() < lowerPath.size()) continue;
        // Only as many characters as lowerPath has are copied and lowered, which spares lowering
        // the full path of every library.
        std::string tail = module.substr(module.size() - lowerPath.size());
        toLowerAscii(tail);
        if (endsWith(tail, lowerPath)) return true;
    }
    return false;
}

bool isProcessRunningWithPath(const std::string& modulePath, std::vector<std::string>* processNames) {
    std::string lowerPath = modulePath;
    toLowerAscii(lowerPath);

    std::vector<pid_t> pids;
    if (!ProcFs::listProcessIds(pids)) return false;

    for (const pid_t pid : pids) {
        // Without a list the first match settles the answer. With one, all processes are visited
        // and a program that runs twice is listed twice.
        if (!processNames) {
            if (processHasModuleWithPath(pid, lowerPath)) return true;
            continue;
        }
        std::string name;
        if (processHasModuleWithPath(pid, lowerPath, &name)) processNames->push_back(std::move(name));
    }
    // Without a list this point is reached only when nothing matched, so the null test gives
    // false.
    return processNames && !processNames->empty();
}

bool isProcessRunning(const std::string& imageName) {
    std::vector<pid_t> pids;
    if (!ProcFs::listProcessIds(pids)) return false;
    for (const pid_t pid : pids) {
        std::string executable;
        if (ProcFs::readExecutablePath(pid, executable) != 0) continue;
        const std::string name = ProcFs::baseName(executable);
        // The whole file name must match, including case; unlike the path search above, loaded
        // libraries do not count.
        if (!name.empty() && name == imageName) return true;
    }
    return false;
}

bool isWmiFallbackForced() {
    const IPlatformSupport& platform = getPlatformSupport();
    // Only the existence of this file matters, not its content. It makes findProcessByEnumeration
    // give up at once, so that the second search can be tried on demand.
    return platform.exists(platform.getFolder(SingleUser, "Qorvane") + platform.getPathSeparator() + "fallbacktowmi");
}

bool isProcessElevated(pid_t pid) {
    uid_t uid = 0;
    const int result = ProcFs::readEffectiveUid(pid, uid);
    // Both failures are logged and count as not elevated, so false can also mean that the user is
    // unknown.
    if (result == -1) {
        spdlog::error("Failed to open process token");
        return false;
    }
    if (result != 0) {
        spdlog::error("Failed to retrieve process token information");
        return false;
    }
    return uid == 0;
}

bool findProcessByEnumeration(const std::string& imageName, std::string& executablePath) {
    if (isWmiFallbackForced()) {
        spdlog::info("Simulating fallback to WMI to find process");
        return false;
    }
    std::vector<pid_t> pids;
    if (!ProcFs::listProcessIds(pids)) {
        spdlog::error("Failed to retrieve process identifiers");
        return false;
    }
    spdlog::info("Num processes: {}", pids.size());

    for (const pid_t pid : pids) {
        std::string path;
        if (const int error = ProcFs::readExecutablePath(pid, path); error != 0) {
            // Processes that end during the scan or belong to others are expected and skipped
            // silently; only other errors are logged.
            if (!isUnreadableProcess(error)) spdlog::error("Failed to retrieve file name for process");
            continue;
        }
        const auto slash = path.rfind('/');
        if (slash == std::string::npos) {
            spdlog::error("Failed to extract file name from path");
            continue;
        }
        const std::string fileName = path.substr(slash + 1);
        if (fileName != imageName) continue;
        // Elevation only causes a warning; the process is still returned as the match.
        if (isProcessElevated(pid)) {
            spdlog::warn("The process {} is running with elevated privileges!", toValidUtf8(fileName));
        }
        executablePath = toValidUtf8(path);
        return true;
    }
    return false;
}

bool findProcessByWmi(const std::string& imageName, std::string& executablePath) {
    std::vector<pid_t> pids;
    if (!ProcFs::listProcessIds(pids)) {
        spdlog::warn("Process {} not found: {}", toValidUtf8(imageName), "the process list cannot be read");
        return false;
    }
    for (const pid_t pid : pids) {
        std::string argument;
        // Despite the function's name this search reads /proc too. The first argument can carry a
        // name that differs from the program file's, which the first search would miss.
        if (!ProcFs::readFirstArgument(pid, argument) || ProcFs::baseName(argument) != imageName) continue;
        // argv[0] is whatever the starter wrote: only the program file itself counts, and only
        // of this user's processes.
        uid_t owner = 0;
        // Processes of other users are passed over here, whereas findProcessByEnumeration accepts
        // any whose program link is readable.
        if (ProcFs::readEffectiveUid(pid, owner) != 0 || owner != ::geteuid()) continue;
        std::string path;
        if (ProcFs::readExecutablePath(pid, path) != 0) continue;
        spdlog::info("Process {} found with pid: {}", toValidUtf8(imageName), pid);
        // The result is the target of the program link, not the text of argv[0], which may be
        // relative or a bare name.
        executablePath = toValidUtf8(path);
        return true;
    }
    spdlog::warn("Process {} not found: {}", toValidUtf8(imageName), "no process was started under this name");
    return false;
}

bool findProcessByImageName(const std::string& imageName, std::string& executablePath) {
    if (findProcessByEnumeration(imageName, executablePath)) return true;
    spdlog::warn("Falling back to WMI to find process");
    return findProcessByWmi(imageName, executablePath);
}

}  // namespace Brannor::Velk
