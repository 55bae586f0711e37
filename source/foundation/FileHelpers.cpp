#include "FileHelpers.h"

#include "IPlatformSupport.h"
#include "UniqueFd.h"
#include "VelkErrorCategory.h"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Brannor::Velk {

namespace fs = std::filesystem;

namespace {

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

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

ErrorCode replaceFileContents(const std::string& path, std::span<const std::uint8_t> bytes,
                              const FileWriteOptions& options) {
    if (path.empty()) return errnoError(ENOENT);
    const std::string folder = folderOf(path);

    // The new content goes to a temporary file beside the target, reaches the disk, then replaces
    // the target in one rename: readers see the old or the new file, never a part of one.
    std::string tempPath = folder + "/." + baseNameOf(path) + ".tmp-XXXXXX";
    UniqueFd fd(::mkostemp(tempPath.data(), O_CLOEXEC));
    if (!fd.valid()) return errnoError(errno);

    auto fail = [&](ErrorCode error) {
        ::unlink(tempPath.c_str());
        return error;
    };

    struct stat existing {};
    mode_t mode = options.exactMode ? options.newFileMode : (options.newFileMode & ~currentUmask());
    if (!options.exactMode && ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        mode = existing.st_mode & 07777;
    }
    if (::fchmod(fd.get(), mode) != 0) return fail(errnoError(errno));
    if (ErrorCode error = writeAll(fd.get(), bytes.data(), bytes.size()); error.failed()) return fail(error);
    if (::fsync(fd.get()) != 0) return fail(errnoError(errno));
    if (::close(fd.release()) != 0) return fail(errnoError(errno));
    if (::rename(tempPath.c_str(), path.c_str()) != 0) return fail(errnoError(errno));

    // Make the rename itself durable.
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) ::fsync(dir.get());
    return {};
}

ErrorCode loadFileToString(const std::string& path, std::string& text) {
    if (!getPlatformSupport().exists(path)) {
        spdlog::error("Error loadFileToString at {}", path);
        spdlog::error("File does not exist or permission denied");
        return makeVelkCode(VelkGeneralFailure);
    }
    std::vector<std::uint8_t> bytes;
    if (ErrorCode error = readBinaryFile(path, bytes); error.failed()) {
        text.clear();
        return error;
    }
    text.assign(bytes.begin(), bytes.end());
    return {};
}

ErrorCode readBinaryFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return errnoError(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode)) return errnoError(EISDIR);
    std::vector<std::uint8_t> content;
    if (st.st_size > 0) content.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return errnoError(errno);
        }
        if (got == 0) break;
        content.insert(content.end(), buffer, buffer + got);
    }
    bytes = std::move(content);
    return {};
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
    } catch (const fs::filesystem_error& e) {
        makeVelkError(e, {}, {}).logFileError(path, context);
        return false;
    }
}

}  // namespace Brannor::Velk
