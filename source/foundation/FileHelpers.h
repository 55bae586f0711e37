#pragma once

#include "ErrorCode.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Brannor::Velk {

// The whole file; a missing file is value 1 of the kit's category (logged), an unreadable one errno.
ErrorCode loadFileToString(const std::string& path, std::string& text);

// Replaces the file as a whole: a crash or a full disk leaves either the old or the new content,
// never a torn file. A new file gets newFileMode (less the umask unless told otherwise); an
// existing one keeps its mode.
ErrorCode writeStringToFile(const std::string& text, const std::string& path);
ErrorCode writeStringToFile(const std::string& text, const std::string& path, mode_t newFileMode);

// The same for bytes. exactMode sets newFileMode as given (0600 for secrets), ignoring the umask.
struct FileWriteOptions {
    mode_t newFileMode = 0666;
    bool exactMode = false;
};
ErrorCode replaceFileContents(const std::string& path, std::span<const std::uint8_t> bytes,
                              const FileWriteOptions& options = {});

ErrorCode readBinaryFile(const std::string& path, std::vector<std::uint8_t>& bytes);

std::string makeAbsolutePath(const std::string& path);
std::string makeAbsolutePath(const std::filesystem::path& path);

// True when nothing exists at path yet and a file can be written there (probed with a test file).
bool canWriteNewFile(const std::string& path, const std::string& context);

}  // namespace Brannor::Velk
