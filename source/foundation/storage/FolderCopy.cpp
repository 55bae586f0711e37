/*
 * Copies a folder tree entry by entry, stopping at the first error and leaving in place what was
 * copied until then. copyDirectoryTree checks the root and passes it to copyTree, which makes the
 * target folder, walks the source folder, calls itself for each subfolder and hands regular files
 * to copyRegularFile. Failures travel up the recursion as an ErrorCode that names the path
 * concerned. No state is shared between calls.
 */
#include "FolderCopy.h"

#include "foundation/UniqueFd.h"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace Brannor::Velk {

namespace fs = std::filesystem;

namespace {

ErrorCode copyRegularFile(const std::string& from, const std::string& to) {
    // O_NOFOLLOW on both sides: an entry swapped for a link meanwhile is refused, not followed.
    UniqueFd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!in.valid()) return errnoError(errno, "cannot open", from);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return errnoError(errno, "cannot read", from);
    // The check is made on the open descriptor, so what is checked is what is read. O_NONBLOCK
    // lets the open of a pipe return at once and reach this check instead of waiting for a writer.
    if (!S_ISREG(st.st_mode)) return errnoError(EINVAL, "not a regular file", from);
    // O_EXCL makes the open fail with EEXIST when the target is already there. Mode 0600 keeps the
    // content to its owner while it is being written.
    UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.valid()) return errnoError(errno, "cannot create", to);
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return errnoError(errno, "cannot read", from);
        }
        if (got == 0) break;
        // write may take fewer bytes than asked: with 65536 read and 40000 written, the next turn
        // starts at offset 40000 and asks for 25536.
        for (ssize_t done = 0; done < got;) {
            const ssize_t written = ::write(out.get(), buffer + done, static_cast<std::size_t>(got - done));
            if (written < 0) {
                if (errno == EINTR) continue;
                return errnoError(errno, "cannot write", to);
            }
            done += written;
        }
    }
    // The mask keeps the plain access rights and drops the set-user-ID, set-group-ID and sticky
    // bits.
    if (::fchmod(out.get(), st.st_mode & 0777) != 0) return errnoError(errno, "cannot set mode", to);
    // The file is closed by hand because some file systems report a failed write only at close,
    // and a destructor could not return that.
    if (::close(out.release()) != 0) return errnoError(errno, "cannot write", to);
    return {};
}

ErrorCode makeTargetFolder(const std::string& to) {
    if (::mkdir(to.c_str(), 0700) == 0) return {};
    if (errno != EEXIST) return errnoError(errno, "cannot create folder", to);
    struct stat st {};
    // lstat looks at the entry itself, so a link to a folder is refused here while a real folder
    // is reused.
    if (::lstat(to.c_str(), &st) != 0) return errnoError(errno, "cannot read folder", to);
    if (!S_ISDIR(st.st_mode)) return errnoError(EEXIST, "exists and is not a folder", to);
    return {};
}

ErrorCode copyTree(const fs::path& from, const fs::path& to) {
    if (ErrorCode error = makeTargetFolder(to.string()); error.failed()) return error;
    std::error_code ec;
    fs::directory_iterator it(from, ec);
    if (ec) return ErrorCode(ec.value(), std::generic_category(), "cannot list folder", from.string());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path source = it->path();
        const fs::path target = to / source.filename();
        const fs::file_status status = fs::symlink_status(source, ec);
        if (ec) return ErrorCode(ec.value(), std::generic_category(), "cannot read", source.string());
        ErrorCode error;
        if (fs::is_symlink(status)) {
            const fs::path linkTarget = fs::read_symlink(source, ec);
            if (!ec) fs::create_symlink(linkTarget, target, ec);
            if (ec) error = ErrorCode(ec.value(), std::generic_category(), "cannot copy link", source.string());
        } else if (fs::is_directory(status)) {
            error = copyTree(source, target);
        } else if (fs::is_regular_file(status)) {
            error = copyRegularFile(source.string(), target.string());
        } else {
            spdlog::warn("Diagnostic report: left out {} (not a file, folder or link)", source.string());
        }
        if (error.failed()) return error;
    }
    // A failing increment turns the iterator into the end iterator, so a listing that breaks off
    // halfway leaves the loop normally and is told apart from a complete one only here.
    if (ec) return ErrorCode(ec.value(), std::generic_category(), "cannot list folder", from.string());
    // Each copied folder gets the rights of its source, once nothing more is written into it.
    struct stat st {};
    // The owner keeps full rights so that the copy can still be changed or deleted: a source of
    // 0555 gives 0755. A failure to set the rights does not fail the copy.
    if (::stat(from.c_str(), &st) == 0) ::chmod(to.c_str(), (st.st_mode & 0777) | S_IRWXU);
    return {};
}

}  // namespace

ErrorCode copyDirectoryTree(const std::string& from, const std::string& to) {
    struct stat st {};
    // The root may be a link (a user folder moved to another disk); everything below is copied as found.
    if (::stat(from.c_str(), &st) != 0) return errnoError(errno, "cannot read folder", from);
    if (!S_ISDIR(st.st_mode)) return errnoError(ENOTDIR, "not a folder", from);
    return copyTree(fs::path(from), fs::path(to));
}

}  // namespace Brannor::Velk
