#pragma once

#include "ErrorCode.h"
#include "FolderKind.h"
#include "ISingleInstanceLocker.h"

#include <filesystem>
#include <memory>
#include <string>

namespace Brannor::Velk {

// The native form of a path: what the operating system's calls take.
using NativePath = std::filesystem::path;

// The one place that knows how the operating system names and handles paths and folders.
class IPlatformSupport {
public:
    virtual NativePath toNativePath(const std::string& utf8Path) const = 0;
    virtual std::string fromNativePath(const NativePath& nativePath) const = 0;
    // The folder of the kind, with "/" and subPath appended when subPath is not empty; nothing is created.
    virtual std::string getFolder(int kind, const std::string& subPath) const = 0;
    virtual std::string getExecutableFolder() const = 0;
    virtual std::string getPathSeparator() const = 0;
    virtual bool exists(const std::string& path) const = 0;
    virtual std::string getParentPath(const std::string& path) const = 0;
    virtual ErrorCode createDirectories(const std::string& path) const = 0;
    virtual ErrorCode removePath(const std::string& path, bool recursive) const = 0;
    virtual ErrorCode removeFile(const std::string& path) const = 0;
    virtual std::unique_ptr<ISingleInstanceLocker> createSingleInstanceLocker(const std::string& name) const = 0;
    virtual bool supportsAllUsersMode() const = 0;
    virtual int getProcessId() const = 0;

    // The private folder of this user's sockets and locks, created on first use and checked on
    // every call (a real folder, owned by the effective user, mode 0700).
    virtual ErrorCode getRuntimeFolder(std::string& folder) const = 0;
    // The root below which the programs are installed ("Brannor/Qorvane/Hollin", ...).
    virtual std::string getProgramRoot() const = 0;

protected:
    ~IPlatformSupport() = default;
};

IPlatformSupport& getPlatformSupport();

}  // namespace Brannor::Velk
