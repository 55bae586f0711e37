/*
 * Reads facts about processes from the text files and links under /proc, opening them anew on each
 * call and keeping nothing. The process readers build a path from the pid, read the whole entry
 * and then pick out the part they need. A process can end between two calls, so a pid that was
 * just listed may already fail to read. Outputs are written only after the underlying read has
 * worked, so a failed call leaves the caller's variable as it was.
 */
#include "foundation/process/ProcFs.h"

#include "foundation/UniqueFd.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <memory>
#include <unistd.h>

namespace Brannor::Velk::ProcFs {

namespace {

constexpr std::string_view kDeletedMark = " (deleted)";

std::string procPath(pid_t pid, const char* entry) { return "/proc/" + std::to_string(pid) + "/" + entry; }

// Files in /proc report no size: read until the end.
bool readWholeFile(const std::string& path, std::string& content) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return false;
    content.clear();
    char buffer[16384];
    for (;;) {
        // A read may return less than the buffer holds, so only 0 counts as the end. An
        // interrupted read is repeated; after another error content may hold a partial text.
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n > 0) {
            content.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            return true;
        } else if (errno != EINTR) {
            return false;
        }
    }
}

bool isAllDigits(const char* text) {
    if (*text == '\0') return false;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9') return false;
    }
    return true;
}

// The path column of one maps line: after address, perms, offset, device and inode.
std::string_view pathOfMapsLine(std::string_view line) {
    // Skips five columns with the blanks after them, so a path that itself contains blanks stays
    // whole. A line without a path leaves pos at its end and gives an empty view.
    std::size_t pos = 0;
    for (int field = 0; field < 5; ++field) {
        while (pos < line.size() && line[pos] != ' ') ++pos;
        while (pos < line.size() && line[pos] == ' ') ++pos;
    }
    return line.substr(pos);
}

struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

}  // namespace

std::string withoutDeletedMark(std::string path) {
    // The strict comparison keeps a text that is nothing but the mark from becoming empty.
    // "/opt/app (deleted)" gives "/opt/app".
    if (path.size() > kDeletedMark.size() &&
        std::string_view(path).substr(path.size() - kDeletedMark.size()) == kDeletedMark) {
        path.resize(path.size() - kDeletedMark.size());
    }
    return path;
}

std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool listProcessIds(std::vector<pid_t>& pids) {
    std::unique_ptr<DIR, DirCloser> dir(::opendir("/proc"));
    if (!dir) return false;
    pids.clear();
    while (const dirent* entry = ::readdir(dir.get())) {
        // Process directories are the entries with purely numeric names; "self", "." and "meminfo"
        // are passed over.
        if (!isAllDigits(entry->d_name)) continue;
        const long value = std::strtol(entry->d_name, nullptr, 10);
        if (value > 0 && value <= INT_MAX) pids.push_back(static_cast<pid_t>(value));
    }
    return true;
}

int readExecutablePath(pid_t pid, std::string& path) {
    const std::string link = procPath(pid, "exe");
    std::string buffer(PATH_MAX, '\0');
    const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (n < 0) return errno;
    // readlink cuts a long target without an error, so a completely filled buffer may be a cut
    // path and is refused. It also adds no terminator, hence the resize to n.
    if (static_cast<size_t>(n) >= buffer.size()) return ENAMETOOLONG;
    buffer.resize(static_cast<size_t>(n));
    path = withoutDeletedMark(std::move(buffer));
    return 0;
}

bool readMappedFilePaths(pid_t pid, std::vector<std::string>& paths) {
    std::string maps;
    if (!readWholeFile(procPath(pid, "maps"), maps)) return false;
    paths.clear();
    std::size_t start = 0;
    while (start < maps.size()) {
        std::size_t end = maps.find('\n', start);
        if (end == std::string::npos) end = maps.size();
        const std::string_view path = pathOfMapsLine(std::string_view(maps).substr(start, end - start));
        // Anonymous maps, [heap], [stack] and the like are no files.
        if (!path.empty() && path.front() == '/') {
            std::string file = withoutDeletedMark(std::string(path));
            // A file is usually mapped in several adjacent segments. Only neighbours are compared,
            // so A, A, B, A gives A, B, A.
            if (paths.empty() || paths.back() != file) paths.push_back(std::move(file));
        }
        start = end + 1;
    }
    return true;
}

bool readFirstArgument(pid_t pid, std::string& argument) {
    std::string cmdline;
    if (!readWholeFile(procPath(pid, "cmdline"), cmdline)) return false;
    const auto nul = cmdline.find('\0');
    // Arguments are separated by NUL bytes. Without one, find gives npos and the whole text is
    // taken; kernel threads have an empty command line and give false.
    argument = cmdline.substr(0, nul);
    return !argument.empty();
}

int readEffectiveUid(pid_t pid, uid_t& uid) {
    std::string status;
    if (!readWholeFile(procPath(pid, "status"), status)) return -1;
    // "Uid:\t<real>\t<effective>\t<saved>\t<filesystem>"
    const auto line = status.find("\nUid:");
    if (line == std::string::npos) return -2;
    const char* cursor = status.c_str() + line + 5;
    char* end = nullptr;
    // The real uid is parsed only to move past it. "\t1000\t0\t0\t0" then yields 0 as the
    // effective uid.
    std::strtoul(cursor, &end, 10);
    if (end == cursor) return -2;
    cursor = end;
    const unsigned long effective = std::strtoul(cursor, &end, 10);
    if (end == cursor) return -2;
    uid = static_cast<uid_t>(effective);
    return 0;
}

}  // namespace Brannor::Velk::ProcFs
