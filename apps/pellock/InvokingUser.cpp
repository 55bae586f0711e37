/*
 * Turns a process started as root into the user who invoked it, and takes root back for the length
 * of a check. become reads the environment, settles uid, gid and groups and has takeUser apply
 * them; the environment variables follow once the switch has worked. takeUser keeps root as the
 * saved id, which is what lets enterCheck return to root, and leaveCheck simply runs takeUser
 * again. Both do nothing until become has switched successfully.
 */
#include "InvokingUser.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace Brannor::Velk {

namespace {

// Plain decimal digits that fit an id; anything else (a sign, a blank, a suffix) is refused.
bool parseId(const char* text, unsigned long& id) {
    if (!text || !*text) return false;
    unsigned long value = 0;
    for (const char* digit = text; *digit; ++digit) {
        if (*digit < '0' || *digit > '9') return false;
        value = value * 10 + static_cast<unsigned long>(*digit - '0');
        // The limit is tested after each digit, so value never grows far past 32 bits. 4294967294
        // passes and 4294967295 is refused: as a uid_t that is -1, which setresuid reads as "leave
        // this id unchanged".
        if (value > 0xFFFFFFFEul) return false;
    }
    id = value;
    return true;
}

// A reentrant lookup (getpwuid_r, getgrgid_r) of an id, its buffer grown until the entry fits;
// null when there is none. The entry's texts live in buffer.
template <typename Id, typename Entry>
Entry* lookUp(int (*lookup)(Id, Entry*, char*, std::size_t, Entry**), std::type_identity_t<Id> id, int sizeName,
              Entry& entry, std::vector<char>& buffer) {
    const long size = ::sysconf(sizeName);
    // sysconf may answer -1 for no fixed limit; the buffer then starts at 16384 bytes and doubles
    // on ERANGE to 32768, 65536 and so on, up to 1 MiB.
    buffer.assign(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    Entry* found = nullptr;
    while (lookup(id, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < 1024 * 1024) {
        buffer.resize(buffer.size() * 2);
    }
    return found;
}

bool groupExists(gid_t gid) {
    group entry {};
    std::vector<char> buffer;
    return lookUp(::getgrgid_r, gid, _SC_GETGR_R_SIZE_MAX, entry, buffer) != nullptr;
}

bool ownedBy(const char* path, uid_t uid) {
    struct stat st {};
    return path && ::stat(path, &st) == 0 && st.st_uid == uid;
}

ErrorCode lastError(const char* what) {
    // errno is copied first because building the text below may change it.
    const int err = errno;
    return errnoError(err, std::string(what) + ": " + std::strerror(err));
}

// The supplementary groups of a user, with the given group among them.
std::vector<gid_t> groupsOf(const char* name, gid_t gid) {
    std::vector<gid_t> groups(32);
    int count = static_cast<int>(groups.size());
    // count goes in as the room available and comes back as the number needed. For 40 groups the
    // first call fails with count 40, the vector grows to max(40, 64) = 64, and the second call
    // fits and sets count to 40 again.
    while (::getgrouplist(name, gid, groups.data(), &count) < 0 && groups.size() < 65536) {
        groups.resize(std::max<std::size_t>(static_cast<std::size_t>(count), groups.size() * 2));
        count = static_cast<int>(groups.size());
    }
    groups.resize(static_cast<std::size_t>(std::max(count, 0)));
    return groups;
}

std::vector<gid_t> currentGroups() {
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
    const int read = groups.empty() ? 0 : ::getgroups(static_cast<int>(groups.size()), groups.data());
    groups.resize(static_cast<std::size_t>(std::max(read, 0)));
    return groups;
}

}  // namespace

InvokingUserResult InvokingUser::become() {
    // The default result is unchanged: without effective root there is nobody to switch from.
    if (::geteuid() != 0) return {};

    unsigned long uid = 0;
    unsigned long gid = 0;
    bool haveGid = false;
    const char* sudoUid = std::getenv("SUDO_UID");
    const char* pkexecUid = std::getenv("PKEXEC_UID");
    // SUDO_UID wins when both variables are set, and SUDO_GID is read only together with it.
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

    passwd entry {};
    std::vector<char> buffer;
    const passwd* found = lookUp(::getpwuid_r, static_cast<uid_t>(uid), _SC_GETPW_R_SIZE_MAX, entry, buffer);
    // Without an account there is no home, no log folder and no groups to act with.
    if (!found) return {InvokingUserResult::Kind::failed, "user " + std::to_string(uid) + " is unknown"};
    if (!haveGid) gid = found->pw_gid;
    // The files would get a group that names nobody.
    if (haveGid && !groupExists(static_cast<gid_t>(gid))) {
        return {InvokingUserResult::Kind::failed, "group " + std::to_string(gid) + " is unknown"};
    }
    const std::string name = found->pw_name;
    const std::string home = found->pw_dir ? found->pw_dir : std::string();

    uid_ = static_cast<uid_t>(uid);
    gid_ = static_cast<gid_t>(gid);
    userGroups_ = groupsOf(found->pw_name, gid_);
    // Must be read before takeUser replaces the group list, since enterCheck restores this one.
    startedGroups_ = currentGroups();
    if (ErrorCode error = takeUser(); error.failed()) return {InvokingUserResult::Kind::failed, error.message};
    // Set only after a complete switch, so after a failed one enterCheck and leaveCheck stay
    // no-ops.
    switched_ = true;

    if (!home.empty()) ::setenv("HOME", home.c_str(), 1);
    ::setenv("USER", name.c_str(), 1);
    ::setenv("LOGNAME", name.c_str(), 1);
    const std::string runtimeDir = "/run/user/" + std::to_string(uid);
    if (ownedBy(runtimeDir.c_str(), uid_)) {
        ::setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    // An unset variable gives a null path, which ownedBy answers with false; unsetting it again
    // changes nothing.
    if (!ownedBy(std::getenv("XDG_DATA_HOME"), uid_)) ::unsetenv("XDG_DATA_HOME");
    return {InvokingUserResult::Kind::switched, name + " (uid " + std::to_string(uid) + ", gid " + std::to_string(gid) + ")"};
}

ErrorCode InvokingUser::takeUser() {
    // Groups first, then the group, then the user: once root is no longer effective nothing else
    // can change. Root stays the saved id only.
    if (::setgroups(userGroups_.size(), userGroups_.data()) != 0) return lastError("groups");
    if (::setresgid(gid_, gid_, 0) != 0) return lastError("group");
    if (::setresuid(uid_, uid_, 0) != 0) return lastError("user");
    // Reads the ids back, so that a switch that did not take effect is reported as EPERM and not
    // as success.
    if (::getuid() != uid_ || ::geteuid() != uid_ || ::getegid() != gid_) {
        errno = EPERM;
        return lastError("user");
    }
    return {};
}

ErrorCode InvokingUser::enterCheck() {
    if (!switched_) return {};
    // The user id comes first, the reverse of takeUser: the saved id 0 permits this step, and
    // setting the group list below needs root in effect.
    if (::setresuid(0, 0, 0) != 0) return lastError("root for the check");
    if (::setresgid(0, 0, 0) != 0) return lastError("root's group for the check");
    if (::setgroups(startedGroups_.size(), startedGroups_.data()) != 0) return lastError("root's groups for the check");
    return {};
}

ErrorCode InvokingUser::leaveCheck() {
    if (!switched_) return {};
    // takeUser leaves 0 as the saved id again, so a further check can follow.
    return takeUser();
}

}  // namespace Brannor::Velk
