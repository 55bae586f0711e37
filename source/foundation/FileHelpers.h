#pragma once

#include "ErrorCode.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Brannor::Velk {

// Size limits of the files the system reads, by kind: a larger file is refused (EFBIG) before it
// is read into memory.
inline constexpr std::size_t kMaxSmallFileSize = 1024 * 1024;          // settings, sign-in files
// JSON documents. Also the most that is downloaded as a content document (or image), so that
// whatever is downloaded can be read back; a document is not written larger than this.
inline constexpr std::size_t kMaxDocumentFileSize = 32 * 1024 * 1024;
inline constexpr std::size_t kMaxBinaryFileSize = 64 * 1024 * 1024;    // images, any other file

// The whole file (as readTextFile); a missing file is value 1 of the kit's category (logged), an
// unreadable one errno.
ErrorCode loadFileToString(const std::string& path, std::string& text, std::size_t maxSize = kMaxBinaryFileSize);

// Replaces the file as a whole: a crash or a full disk leaves either the old or the new content,
// never a torn file. A new file gets newFileMode (less the umask unless told otherwise); an
// existing one keeps its mode. The process umask is never changed. Temporary copies left by
// writers of this file that died are removed.
ErrorCode writeStringToFile(const std::string& text, const std::string& path);
ErrorCode writeStringToFile(const std::string& text, const std::string& path, mode_t newFileMode);

// The same for bytes. exactMode sets newFileMode as given (0600 for secrets), ignoring the umask.
struct FileWriteOptions {
    mode_t newFileMode = 0666;
    bool exactMode = false;
};
ErrorCode replaceFileContents(const std::string& path, std::span<const std::uint8_t> bytes,
                              const FileWriteOptions& options = {});

// Only a regular file is read: the open never waits (a FIFO), and anything that is not a regular
// file (FIFO, socket, device) is refused with EINVAL, a folder with EISDIR. Never throws; the
// output is left as it was on failure.
ErrorCode readBinaryFile(const std::string& path, std::vector<std::uint8_t>& bytes,
                         std::size_t maxSize = kMaxBinaryFileSize);
ErrorCode readTextFile(const std::string& path, std::string& text, std::size_t maxSize);

// The start of the hidden names of a file's temporary copies ("." + name + ".tmp-", a random
// six-character suffix follows). Names too long for that are shortened and get a hash of the
// whole name, so that the copy's name stays within NAME_MAX.
std::string temporaryFilePrefix(const std::string& fileName);

std::string makeAbsolutePath(const std::string& path);
std::string makeAbsolutePath(const std::filesystem::path& path);

// True when nothing exists at path yet and a file can be written there (probed with a test file).
bool canWriteNewFile(const std::string& path, const std::string& context);

}  // namespace Brannor::Velk
