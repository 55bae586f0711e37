/*
 * Declares the Linux implementation of the platform interface; it has no fields, and its answers
 * come from the environment and the file system at the time of the call.
 */
#pragma once

#include "IPlatformSupport.h"

namespace Brannor::Velk {

// Folders follow the XDG variables; tests point them (and the BRANNOR_* overrides) at temporary folders.
class LinuxPlatformSupport final : public IPlatformSupport {
public:
    NativePath toNativePath(const std::string& utf8Path) const override;
    std::string fromNativePath(const NativePath& nativePath) const override;
    // Names a folder without creating it, apart from the private temporary base. Empty for an
    // unknown kind or when no base can be had.
    std::string getFolder(int kind, const std::string& subPath) const override;
    std::string getExecutableFolder() const override;
    std::string getPathSeparator() const override;
    bool exists(const std::string& path) const override;
    std::string getParentPath(const std::string& path) const override;
    // Creates missing parents too; an existing path is an error.
    ErrorCode createDirectories(const std::string& path) const override;
    ErrorCode removePath(const std::string& path, bool recursive) const override;
    ErrorCode removeFile(const std::string& path) const override;
    std::unique_ptr<ISingleInstanceLocker> createSingleInstanceLocker(const std::string& name) const override;
    bool supportsAllUsersMode() const override;
    int getProcessId() const override;
    // Sets folder on success only.
    ErrorCode getRuntimeFolder(std::string& folder) const override;
    std::string getProgramRoot() const override;
};

}  // namespace Brannor::Velk
