#include "InvokingUser.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Brannor::Velk {

namespace {

// A whole decimal number that fits an id; anything else is refused.
bool parseId(const char* text, unsigned long& id) {
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || text[0] == '-' || value > 0xFFFFFFFEul) return false;
    id = value;
    return true;
}

bool ownedBy(const char* path, uid_t uid) {
    struct stat st {};
    return path && ::stat(path, &st) == 0 && st.st_uid == uid;
}

}  // namespace

InvokingUserResult becomeInvokingUser() {
    InvokingUserResult result;
    if (::geteuid() != 0) return result;

    unsigned long uid = 0;
    unsigned long gid = 0;
    bool haveGid = false;
    const char* sudoUid = std::getenv("SUDO_UID");
    const char* pkexecUid = std::getenv("PKEXEC_UID");
    if (sudoUid) {
        if (!parseId(sudoUid, uid)) return {InvokingUserResult::Kind::failed, "SUDO_UID is not a user number"};
        if (const char* sudoGid = std::getenv("SUDO_GID")) {
            if (!parseId(sudoGid, gid)) return {InvokingUserResult::Kind::failed, "SUDO_GID is not a group number"};
            haveGid = true;
        }
    } else if (pkexecUid) {
        if (!parseId(pkexecUid, uid)) return {InvokingUserResult::Kind::failed, "PKEXEC_UID is not a user number"};
    } else {
        return {InvokingUserResult::Kind::actsAsRoot, {}};
    }
    if (uid == 0) return {InvokingUserResult::Kind::actsAsRoot, "invoked by root"};

    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    while (::getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < 1024 * 1024) {
        buffer.resize(buffer.size() * 2);
    }
    if (!haveGid) {
        if (!found) return {InvokingUserResult::Kind::failed, "user " + std::to_string(uid) + " is unknown"};
        gid = found->pw_gid;
    }
    const std::string name = found ? found->pw_name : std::to_string(uid);
    const std::string home = found && found->pw_dir ? found->pw_dir : std::string();

    // Groups first, then the group, then the user: once the uid is given up nothing else can change.
    const int groups = found ? ::initgroups(found->pw_name, static_cast<gid_t>(gid))
                             : ::setgroups(0, nullptr);
    if (groups != 0) return {InvokingUserResult::Kind::failed, std::string("groups: ") + std::strerror(errno)};
    if (::setresgid(static_cast<gid_t>(gid), static_cast<gid_t>(gid), static_cast<gid_t>(gid)) != 0) {
        return {InvokingUserResult::Kind::failed, std::string("group: ") + std::strerror(errno)};
    }
    if (::setresuid(static_cast<uid_t>(uid), static_cast<uid_t>(uid), static_cast<uid_t>(uid)) != 0) {
        return {InvokingUserResult::Kind::failed, std::string("user: ") + std::strerror(errno)};
    }
    if (::geteuid() == 0 || ::setuid(0) == 0) return {InvokingUserResult::Kind::failed, "root could be regained"};

    if (!home.empty()) ::setenv("HOME", home.c_str(), 1);
    ::setenv("USER", name.c_str(), 1);
    ::setenv("LOGNAME", name.c_str(), 1);
    const std::string runtimeDir = "/run/user/" + std::to_string(uid);
    if (ownedBy(runtimeDir.c_str(), static_cast<uid_t>(uid))) {
        ::setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    if (!ownedBy(std::getenv("XDG_DATA_HOME"), static_cast<uid_t>(uid))) ::unsetenv("XDG_DATA_HOME");
    return {InvokingUserResult::Kind::switched, name + " (uid " + std::to_string(uid) + ", gid " + std::to_string(gid) + ")"};
}

}  // namespace Brannor::Velk
