#include "RootsOwnFolders.h"

#include "foundation/Logging.h"

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace Brannor::Velk {

namespace {

bool isRootsOwnFolder(const std::string& path) {
    if (path.empty() || path.front() != '/') return false;
    // The nearest folder that exists is where root would start creating; stat follows links, so a
    // link into a user's folder counts as that folder.
    std::filesystem::path folder = std::filesystem::path(path).lexically_normal();
    struct stat st {};
    while (::stat(folder.c_str(), &st) != 0) {
        if (!folder.has_relative_path()) return false;
        folder = folder.parent_path();
    }
    return S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

bool mayLogAsRoot() { return isRootsOwnFolder(getLogFolder()); }

}  // namespace Brannor::Velk
