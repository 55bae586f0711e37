/*
 * Tells whether an instance of a given name is already running, by a kernel lock on a file in the
 * runtime folder. The locker tries to take the lock without waiting and holds it through its open
 * descriptor, while the query functions ask the kernel about a conflict and take nothing. Both
 * sides must use the same path and lock range to see each other. The lock file is left in place,
 * so its existence alone does not mean that the lock is held.
 */
#include "LinuxSingleInstanceLocker.h"

#include "IPlatformSupport.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>

namespace Brannor::Velk {

namespace {

// Lock names become file names: keep them inside the runtime folder.
std::string lockFileName(const std::string& name) {
    std::string safe;
    for (const unsigned char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        // "my app/1" becomes "my_app_1". Names that differ only in replaced characters share one
        // lock.
        safe += ok ? static_cast<char>(c) : '_';
    }
    return "BrannorSingleInstance_" + safe + ".lock";
}

struct flock wholeFileWriteLock() {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    // Length 0 reaches to the end of the file however long it is, so an empty lock file is covered
    // too.
    lock.l_len = 0;
    lock.l_pid = 0;  // required to be 0 for OFD locks
    return lock;
}

}  // namespace

std::string singleInstanceLockPath(const std::string& name) {
    std::string folder;
    if (const ErrorCode error = getPlatformSupport().getRuntimeFolder(folder); error.failed()) {
        // Keep-alive threads ask often: one line per process is enough.
        static std::atomic_flag logged = ATOMIC_FLAG_INIT;
        if (!logged.test_and_set()) spdlog::error("Single instance lock unavailable: {}", error.toString());
        return {};
    }
    return folder + "/" + lockFileName(name);
}

// Ends in one of three states: lock taken; held elsewhere, so not first and no error; or
// lockError_ set while firstInstance_ keeps its initial true.
LinuxSingleInstanceLocker::LinuxSingleInstanceLocker(const std::string& name) {
    const auto unavailable = [&](ErrorCode error) {
        // Counts as first, holding nothing: the caller decides whether it may run so.
        spdlog::error("Single instance lock {} could not be taken: {}", name, error.toString());
        lockError_ = std::move(error);
    };
    std::string folder;
    if (ErrorCode error = getPlatformSupport().getRuntimeFolder(folder); error.failed()) {
        unavailable(std::move(error));
        return;
    }
    const std::string path = folder + "/" + lockFileName(name);
    // O_NOFOLLOW refuses a symbolic link in the file's place and O_NONBLOCK keeps a FIFO from
    // blocking the start. O_CLOEXEC matters for the lock: a program started from here would
    // otherwise inherit the descriptor and keep the lock after this process ends.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600));
    if (!fd.valid()) {
        unavailable(errnoError(errno, "cannot open the lock file", path));
        return;
    }
    struct flock lock = wholeFileWriteLock();
    if (::fcntl(fd.get(), F_OFD_SETLK, &lock) == 0) {
        // The lock lives as long as the open file description, so the descriptor has to outlast
        // the constructor.
        fd_ = std::move(fd);
        firstInstance_ = true;
    } else if (errno == EAGAIN || errno == EACCES) {
        firstInstance_ = false;
    } else {
        unavailable(errnoError(errno, "cannot lock the lock file", path));
    }
}

bool isSingleInstanceLockHeld(const std::string& name) {
    const std::string path = singleInstanceLockPath(name);
    // An unusable runtime folder reads as not held.
    return !path.empty() && isLockFileHeld(path.c_str());
}

bool isLockFileHeld(const char* path) noexcept {
    // Open without creating: no file means nobody has ever held the lock.
    UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid()) return false;
    struct flock lock = wholeFileWriteLock();
    if (::fcntl(fd.get(), F_OFD_GETLK, &lock) != 0) return false;
    // The kernel overwrites the record: F_UNLCK when the lock could have been taken, otherwise the
    // type of the conflicting lock.
    return lock.l_type != F_UNLCK;
}

}  // namespace Brannor::Velk
