#include "ipc/IPCAddress.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace Brannor::Velk {

namespace {

constexpr std::string_view kIpcScheme = "ipc://";
constexpr std::size_t kHashDigits = 16;

// FNV-1a: stable across processes, builds and platforms.
uint64_t stableHash(std::string_view text) {
    // The multiplication relies on unsigned wrap-around. Both sides of a connection must compute
    // the same value, so changing a constant here would part them for every shortened name.
    uint64_t hash = 14695981039346656037ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

bool isPlainFileNameByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

}  // namespace

std::string makeIPCAddress(const std::string& name) {
    return std::string(kIpcScheme) + name;
}

std::string serviceAddress() { return makeIPCAddress("velk.service"); }
std::string guiServiceAddress() { return makeIPCAddress("velk.gui.service"); }
std::string updateHelperAddress() { return makeIPCAddress("velk.update.helper"); }
std::string redirectAddress() { return makeIPCAddress("redirect"); }

std::string ipcSocketFileName(const std::string& name, std::size_t maxLength) {
    std::string fileName;
    fileName.reserve(name.size());
    // One byte gives one byte, so the length is kept: "a/b" becomes "a_b", and a two-byte UTF-8
    // character becomes two underscores. With '/' replaced, the result is a single path component.
    for (unsigned char c : name) fileName += isPlainFileNameByte(c) ? static_cast<char>(c) : '_';
    if (fileName.size() <= maxLength) return fileName;
    if (maxLength < kHashDigits) return {};
    char hex[kHashDigits + 1];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(stableHash(name)));
    // With maxLength 97, a 120-byte name keeps its first 81 bytes and gains 16 digits. The hash is
    // taken from the name before replacement, so long names that differ only in replaced or cut
    // bytes still get different digits.
    fileName.resize(maxLength - kHashDigits);
    fileName += hex;
    return fileName;
}

int mapIPCAddressToSocketPath(const std::string& logicalAddress, const std::string& runtimeFolder,
                              std::string& nanomsgAddress) {
    if (logicalAddress.compare(0, kIpcScheme.size(), kIpcScheme) != 0) return EINVAL;
    const std::string name = logicalAddress.substr(kIpcScheme.size());
    if (name.empty() || name == "." || name == "..") return EINVAL;
    // The slash and at least one byte of file name must fit, which also keeps the subtraction
    // below from wrapping. A 9-byte folder leaves 107 - 9 - 1 = 97 bytes.
    if (runtimeFolder.empty() || runtimeFolder.size() + 1 >= kMaxSocketPathLength) return ENAMETOOLONG;
    const std::string fileName = ipcSocketFileName(name, kMaxSocketPathLength - runtimeFolder.size() - 1);
    if (fileName.empty()) return ENAMETOOLONG;
    nanomsgAddress = std::string(kIpcScheme) + runtimeFolder + "/" + fileName;
    return 0;
}

std::optional<std::string> socketFilePath(const std::string& logicalAddress, const std::string& runtimeFolder) {
    std::string nanomsgAddress;
    if (mapIPCAddressToSocketPath(logicalAddress, runtimeFolder, nanomsgAddress) != 0) return std::nullopt;
    return nanomsgAddress.substr(kIpcScheme.size());
}

}  // namespace Brannor::Velk
