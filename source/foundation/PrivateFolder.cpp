/*
 * Creates a folder if needed, then judges whatever now stands at the path, so a new and an
 * existing folder pass the same checks.
 */
#include "PrivateFolder.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace Brannor::Velk {

ErrorCode ensurePrivateFolder(const std::string& path) {
    if (path.empty()) return errnoError(EINVAL, "private folder", "empty path");
    // EEXIST goes on to the checks below, which decide whether the existing entry is acceptable.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        const int err = errno;
        return errnoError(err, "private folder: cannot create", path);
    }
    // lstat reads a link itself, not its target; stat would make the link test below useless.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        const int err = errno;
        return errnoError(err, "private folder: cannot read", path);
    }
    if (S_ISLNK(st.st_mode)) return errnoError(ENOTDIR, "private folder is a symbolic link", path);
    if (!S_ISDIR(st.st_mode)) return errnoError(ENOTDIR, "private folder is not a folder", path);
    if (st.st_uid != ::geteuid()) return errnoError(EPERM, "private folder is owned by another user", path);
    // The mask includes the set-id and sticky bits, so 02700 is refused as well as 0750.
    if ((st.st_mode & 07777) != 0700) return errnoError(EPERM, "private folder does not have mode 0700", path);
    return {};
}

}  // namespace Brannor::Velk
