/*
 * Answers the program's questions about folders, paths and processes on Linux. Folder lookups
 * start at environment variables and end at fixed fallbacks; the home folder also has the password
 * database in between, and user data without a home goes to a private temporary base. An empty
 * string means that no usable folder was found, and callers have to test for it before they append
 * to it. The class keeps no fields, so a changed environment shows at the next call.
 */
#include "LinuxPlatformSupport.h"

#include "LinuxSingleInstanceLocker.h"
#include "PrivateFolder.h"
#include "VelkErrorCategory.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef VELK_DEFAULT_PROGRAM_ROOT
// The build may define another root; BRANNOR_PROGRAM_ROOT goes before either at run time.
#define VELK_DEFAULT_PROGRAM_ROOT "/usr/local/lib"
#endif

namespace Brannor::Velk {

namespace fs = std::filesystem;

namespace {

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// An XDG variable counts only when it holds an absolute path.
std::string absoluteEnvironmentValue(const char* name) {
    std::string value = environmentValue(name);
    return (!value.empty() && value.front() == '/') ? value : std::string();
}

// The home folder the password database names for the effective user.
std::string passwordDatabaseHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no size; 16384 bytes is then the starting size.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    // ERANGE means the buffer was too small for the entry. It doubles until it reaches 1 MiB, from
    // 16384 bytes in six steps, and the last try is made with that size.
    while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < 1024 * 1024) {
        buffer.resize(buffer.size() * 2);
    }
    // found stays null both when the user has no entry and when the lookup failed.
    if (!found || !found->pw_dir || found->pw_dir[0] != '/') return {};
    // pw_dir points into buffer, so it must be copied into the returned string before buffer goes.
    return found->pw_dir;
}

// HOME goes before the password database. Trailing slashes are cut so that callers can append
// "/...": "/home/u//" becomes "/home/u", while "/" stays.
std::string homeFolder() {
    std::string home = absoluteEnvironmentValue("HOME");
    if (home.empty()) home = passwordDatabaseHome();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home;
}

// The size test keeps a lone "/" from becoming empty, which would read as an unset path.
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// stat follows symbolic links, so a link to a folder counts as one.
bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The private base below TMPDIR, or below /tmp when TMPDIR is unset or names no folder.
std::string temporaryBase(ErrorCode& error) {
    std::string tmp = withoutTrailingSlashes(absoluteEnvironmentValue("TMPDIR"));
    if (tmp.empty() || !isFolder(tmp)) {
        if (!tmp.empty()) {
            static std::atomic_flag logged = ATOMIC_FLAG_INIT;
            if (!logged.test_and_set()) spdlog::warn("TMPDIR \"{}\" is not a folder, using /tmp", tmp);
        }
        tmp = "/tmp";
    }
    // The user id keeps the bases of several users apart: TMPDIR "/var/tmp/" and user 1000 give
    // "/var/tmp/Brannor-1000". For "/" the prefix is dropped, or the path would start with two
    // slashes.
    const std::string base = (tmp == "/" ? std::string() : tmp) + "/Brannor-" + std::to_string(::geteuid());
    // Runs on each call, so the folder is checked again even when an earlier call had found it
    // good.
    error = ensurePrivateFolder(base);
    return error.failed() ? std::string() : base;
}

std::string dataHome() {
    std::string base = absoluteEnvironmentValue("XDG_DATA_HOME");
    if (!base.empty()) return base;
    const std::string home = homeFolder();
    // A home of "/" counts as none, as service accounts may have it.
    if (!home.empty() && home != "/") return home + "/.local/share";
    // Without a home the user folder would land at the file system's root: the private
    // temporary base is the last resort.
    ErrorCode error;
    base = temporaryBase(error);
    static std::atomic_flag logged = ATOMIC_FLAG_INIT;
    if (!logged.test_and_set()) {
        spdlog::error("No home folder in HOME or the password database, user data goes to \"{}\"", base);
    }
    // An empty base stays empty; with "/data" appended it would name a folder at the file system's
    // root.
    return base.empty() ? base : base + "/data";
}

// An empty subPath adds no trailing slash: "/x" stays "/x", and with "Logs" it becomes "/x/Logs".
std::string withSubPath(std::string folder, const std::string& subPath) {
    if (!subPath.empty()) folder += "/" + subPath;
    return folder;
}

}  // namespace

NativePath LinuxPlatformSupport::toNativePath(const std::string& utf8Path) const { return NativePath(utf8Path); }

std::string LinuxPlatformSupport::fromNativePath(const NativePath& nativePath) const { return nativePath.string(); }

std::string LinuxPlatformSupport::getFolder(int kind, const std::string& subPath) const {
    switch (kind) {
        case SingleUser:
        case LogFiles: {
            const std::string base = dataHome();
            // Passed on as empty, or the result would be "/Brannor".
            if (base.empty()) return {};
            return withSubPath(base + "/Brannor", subPath);
        }
        case AllUsers: {
            std::string base = absoluteEnvironmentValue("BRANNOR_SYSTEM_DATA_DIR");
            if (base.empty()) base = "/var/lib/Brannor";
            return withSubPath(base, subPath);
        }
        case Temporary: {
            // A shared, guessable /tmp/Brannor would let another user plant files: the base is private.
            ErrorCode error;
            const std::string base = temporaryBase(error);
            if (base.empty()) {
                spdlog::error("Temporary folder refused: {}", error.toString());
                return {};
            }
            // The process id gives each running process its own folder below the base. Only the
            // base has been created at this point, the caller makes the rest.
            return withSubPath(base + "/Qorvane_" + std::to_string(getProcessId()), subPath);
        }
        default:
            return {};
    }
}

std::string LinuxPlatformSupport::getExecutableFolder() const {
    std::error_code ec;
    // When the executable was deleted while running, the kernel adds " (deleted)" to the link's
    // text; the parent folder comes out right all the same.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return getParentPath(exe.string());
}

std::string LinuxPlatformSupport::getPathSeparator() const { return "/"; }

bool LinuxPlatformSupport::exists(const std::string& path) const {
    struct stat st {};
    // stat follows links, so a link whose target is gone counts as missing here, although
    // removePath can still remove it.
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// Works on the text alone: "/a/b" gives "/a", and "/a/b/" gives "/a/b". A path without a slash has
// no parent.
std::string LinuxPlatformSupport::getParentPath(const std::string& path) const {
    const auto pos = path.find_last_of('/');
    if (path.empty() || pos == std::string::npos) return {};
    // "/x" has the root as its parent; the root itself has none.
    if (pos == 0) return path.size() > 1 ? "/" : std::string();
    return path.substr(0, pos);
}

// Recurses up to the nearest existing ancestor and creates folders on the way back: with only "/a"
// present, "/a/b/c" makes "/a/b" and then "/a/b/c". A path that already exists fails with EEXIST,
// so callers test exists() first.
ErrorCode LinuxPlatformSupport::createDirectories(const std::string& path) const {
    const std::string parent = getParentPath(path);
    if (parent.empty()) return makeVelkCode(VelkGeneralFailure);
    if (!exists(parent)) {
        if (ErrorCode error = createDirectories(parent); error.failed()) return error;
    }
    // The umask narrows 0777, so these folders are not private by themselves.
    if (::mkdir(path.c_str(), 0777) != 0) return ErrorCode(errno, std::system_category());
    return {};
}

ErrorCode LinuxPlatformSupport::removePath(const std::string& path, bool recursive) const {
    std::error_code ec;
    // symlink_status looks at the link and not at its target, so a dangling link is found and can
    // be removed.
    if (path.empty() || !fs::exists(fs::symlink_status(path, ec))) return ErrorCode(ENOENT, std::system_category());
    if (recursive) fs::remove_all(path, ec);
    else fs::remove(path, ec);
    if (ec) return ErrorCode(ec.value(), std::system_category());
    return {};
}

ErrorCode LinuxPlatformSupport::removeFile(const std::string& path) const { return removePath(path, false); }

std::unique_ptr<ISingleInstanceLocker> LinuxPlatformSupport::createSingleInstanceLocker(const std::string& name) const {
    return std::make_unique<LinuxSingleInstanceLocker>(name);
}

// The folder has to be there already; asking does not create it.
bool LinuxPlatformSupport::supportsAllUsersMode() const { return exists(getFolder(AllUsers, {})); }

int LinuxPlatformSupport::getProcessId() const { return static_cast<int>(::getpid()); }

// Lock files live here, so processes agree on a lock only when they see the same XDG_RUNTIME_DIR.
// With "/run/user/1000" the folder is "/run/user/1000/brannor-velk"; without the variable the user
// id becomes part of the name below /tmp.
ErrorCode LinuxPlatformSupport::getRuntimeFolder(std::string& folder) const {
    const std::string runtimeDir = absoluteEnvironmentValue("XDG_RUNTIME_DIR");
    const std::string candidate = runtimeDir.empty() ? "/tmp/brannor-velk-" + std::to_string(::geteuid())
                                                     : runtimeDir + "/brannor-velk";
    if (ErrorCode error = ensurePrivateFolder(candidate); error.failed()) return error;
    // Written on success only; after an error the caller's string is unchanged.
    folder = candidate;
    return {};
}

std::string LinuxPlatformSupport::getProgramRoot() const {
    std::string root = absoluteEnvironmentValue("BRANNOR_PROGRAM_ROOT");
    if (root.empty()) root = VELK_DEFAULT_PROGRAM_ROOT;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

IPlatformSupport& getPlatformSupport() {
    // Built at the first call, which C++ makes thread-safe, so static initializers in other places
    // can use it too.
    static LinuxPlatformSupport platformSupport;
    return platformSupport;
}

}  // namespace Brannor::Velk
