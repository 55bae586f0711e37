#include "FileHelpers.h"

#include "IPlatformSupport.h"
#include "UniqueFd.h"
#include "VelkErrorCategory.h"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <random>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace Brannor::Velk {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kRandomSuffixLength = 6;
constexpr std::string_view kTemporaryMark = ".tmp-";

ErrorCode writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errnoError(errno);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

std::string folderOf(const std::string& path) {
    const auto pos = path.find_last_of('/');
    if (pos == std::string::npos) return ".";
    return pos == 0 ? "/" : path.substr(0, pos);
}

std::string baseNameOf(const std::string& path) {
    const auto pos = path.find_last_of('/');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

// FNV-1a: names that had to be shortened stay apart.
std::uint32_t nameHash(const std::string& text) {
    std::uint32_t hash = 2166136261u;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

std::string randomSuffix() {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator(std::random_device{}());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string suffix(kRandomSuffixLength, 'x');
    for (char& c : suffix) c = alphabet[pick(generator)];
    return suffix;
}

struct flock wholeFileWriteLock() {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return lock;
}

// A temporary copy whose writer is gone: every writer holds a lock on its copy until the rename,
// so a lock that can be had means nobody will rename this one any more.
void removeIfAbandoned(const std::string& folder, const std::string& name) {
    const std::string path = folder + "/" + name;
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid()) return;
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid()) return;
    struct flock lock = wholeFileWriteLock();
    if (::fcntl(fd.get(), F_OFD_SETLK, &lock) != 0) return;  // a live writer, or no locks on this file system
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || named.st_ino != opened.st_ino || named.st_dev != opened.st_dev) return;
    ::unlink(path.c_str());
}

void removeAbandonedCopies(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> candidates;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name(entry->d_name);
            if (name.size() == prefix.size() + kRandomSuffixLength && name.substr(0, prefix.size()) == prefix) {
                candidates.emplace_back(name);
            }
        }
        ::closedir(dir);
    }
    for (const auto& name : candidates) removeIfAbandoned(folder, name);
}

}  // namespace

std::string temporaryFilePrefix(const std::string& fileName) {
    const std::size_t room = NAME_MAX - 1 - kTemporaryMark.size() - kRandomSuffixLength;
    if (fileName.size() <= room) return "." + fileName + std::string(kTemporaryMark);
    char hash[10];
    std::snprintf(hash, sizeof hash, "~%08x", static_cast<unsigned>(nameHash(fileName)));
    std::size_t keep = room - std::strlen(hash);
    // Cut at a character boundary of UTF-8 names.
    while (keep > 0 && (static_cast<unsigned char>(fileName[keep]) & 0xC0) == 0x80) --keep;
    return "." + fileName.substr(0, keep) + hash + std::string(kTemporaryMark);
}

ErrorCode replaceFileContents(const std::string& path, std::span<const std::uint8_t> bytes,
                              const FileWriteOptions& options) {
    if (path.empty()) return errnoError(ENOENT);
    try {
        const std::string folder = folderOf(path);
        const std::string prefix = temporaryFilePrefix(baseNameOf(path));

        struct stat existing {};
        const bool keepMode =
            !options.exactMode && ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
        // A new file is created with its final mode and the kernel applies the umask: reading the
        // umask would mean setting it, for every thread of the process.
        const bool createFinal = !options.exactMode && !keepMode;
        const mode_t createMode = createFinal ? (options.newFileMode & 07777) : 0600;

        // The new content goes to a temporary file beside the target, reaches the disk, then
        // replaces the target in one rename: readers see the old or the new file, never a part of one.
        // Where the file system allows, the copy has no name until its content is on disk, so an
        // interrupted write leaves nothing behind; it is locked before it gets a name.
        std::string tempPath;
        UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, createMode));
        const bool anonymous = fd.valid();
        for (int attempt = 0; attempt < 100 && !fd.valid(); ++attempt) {
            tempPath = folder + "/" + prefix + randomSuffix();
            fd = UniqueFd(::open(tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, createMode));
            if (!fd.valid() && errno != EEXIST) return errnoError(errno);
        }
        if (!fd.valid()) return errnoError(EEXIST);

        // Held until the rename: tells other writers that this copy is not abandoned.
        struct flock lock = wholeFileWriteLock();
        (void)::fcntl(fd.get(), F_OFD_SETLK, &lock);

        auto fail = [&](ErrorCode error) {
            if (!tempPath.empty()) ::unlink(tempPath.c_str());
            return error;
        };

        if (!createFinal) {
            const mode_t mode = options.exactMode ? (options.newFileMode & 07777) : (existing.st_mode & 07777);
            if (::fchmod(fd.get(), mode) != 0) return fail(errnoError(errno));
        }
        if (ErrorCode error = writeAll(fd.get(), bytes.data(), bytes.size()); error.failed()) return fail(error);
        if (::fsync(fd.get()) != 0) return fail(errnoError(errno));
        if (anonymous) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
            for (int attempt = 0; attempt < 100 && tempPath.empty(); ++attempt) {
                const std::string candidate = folder + "/" + prefix + randomSuffix();
                if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                    tempPath = candidate;
                } else if (errno != EEXIST) {
                    return errnoError(errno);
                }
            }
            if (tempPath.empty()) return errnoError(EEXIST);
        }
        if (::rename(tempPath.c_str(), path.c_str()) != 0) return fail(errnoError(errno));
        fd.reset();

        // Make the rename itself durable.
        UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.valid()) ::fsync(dir.get());

        removeAbandonedCopies(folder, prefix);
        return {};
    } catch (const std::bad_alloc&) {
        return errnoError(ENOMEM);
    }
}

ErrorCode loadFileToString(const std::string& path, std::string& text, std::size_t maxSize) {
    if (!getPlatformSupport().exists(path)) {
        spdlog::error("Error loadFileToString at {}", path);
        spdlog::error("File does not exist or permission denied");
        return makeVelkCode(VelkGeneralFailure);
    }
    if (ErrorCode error = readTextFile(path, text, maxSize); error.failed()) {
        text.clear();
        return error;
    }
    return {};
}

namespace {

template <typename Bytes>
ErrorCode readRegularFile(const std::string& path, Bytes& bytes, std::size_t maxSize) {
    // Without O_NONBLOCK the open of a FIFO waits for a writer, for ever; devices and sockets are
    // refused after the open, as only a regular file has an end that can be trusted.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid()) return errnoError(errno, "cannot open file");
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return errnoError(errno, "cannot read file");
    if (S_ISDIR(st.st_mode)) return errnoError(EISDIR, "is a folder");
    if (!S_ISREG(st.st_mode)) return errnoError(EINVAL, "not a regular file");
    const auto tooLarge = [&] {
        return errnoError(EFBIG, "file is larger than " + std::to_string(maxSize) + " bytes", path);
    };
    if (static_cast<std::uint64_t>(st.st_size) > maxSize) return tooLarge();
    try {
        Bytes content;
        content.reserve(static_cast<std::size_t>(st.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR) continue;
                return errnoError(errno, "cannot read file");
            }
            if (got == 0) break;
            // A file that grows while it is read.
            if (content.size() + static_cast<std::size_t>(got) > maxSize) return tooLarge();
            content.insert(content.end(), buffer, buffer + got);
        }
        bytes = std::move(content);
    } catch (const std::bad_alloc&) {
        return errnoError(ENOMEM, "file does not fit in memory", path);
    }
    return {};
}

}  // namespace

ErrorCode readBinaryFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::size_t maxSize) {
    return readRegularFile(path, bytes, maxSize);
}

ErrorCode readTextFile(const std::string& path, std::string& text, std::size_t maxSize) {
    return readRegularFile(path, text, maxSize);
}

ErrorCode writeStringToFile(const std::string& text, const std::string& path) {
    return writeStringToFile(text, path, 0666);
}

ErrorCode writeStringToFile(const std::string& text, const std::string& path, mode_t newFileMode) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    return replaceFileContents(path, {data, text.size()}, FileWriteOptions{newFileMode, false});
}

std::string makeAbsolutePath(const std::filesystem::path& path) {
    const std::string original = path.string();
    if (path.is_absolute()) return original;
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) return original;
    const std::string result = absolute.string();
    spdlog::info("Path is relative, converting to absolute: \"{}\" -> \"{}\"", original, result);
    return result;
}

std::string makeAbsolutePath(const std::string& path) { return makeAbsolutePath(fs::path(path)); }

bool canWriteNewFile(const std::string& path, const std::string& context) {
    try {
        const std::string abs = makeAbsolutePath(path);
        if (fs::exists(fs::symlink_status(abs))) {
            spdlog::error("{} File already exists: \"{}\"", context, abs);
            return false;
        }
        const fs::path folder = fs::path(abs).parent_path();
        if (!fs::exists(folder)) {
            if (!fs::create_directories(folder)) {
                spdlog::error("{} Could not create directory: \"{}\"", context, folder.string());
                return false;
            }
            spdlog::info("Created directory: \"{}\"", folder.string());
        }
        const ErrorCode written = writeStringToFile("\n", abs);
        if (written.failed()) written.logFileError(abs, context);
        std::error_code ec;
        fs::remove(abs, ec);
        return !written.failed();
    } catch (const std::exception& e) {
        makeVelkError(e, {}, {}).logFileError(path, context);
        return false;
    }
}

}  // namespace Brannor::Velk
