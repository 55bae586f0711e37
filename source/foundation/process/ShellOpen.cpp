/*
 * Tests whether a text is a web URL, searches PATH for a program and hands a target to xdg-open
 * without waiting. shellOpen does not call isBrowserUrl, because it takes paths too, so a caller
 * that wants web pages only must test first.
 */
#include "foundation/process/ShellOpen.h"

#include "foundation/StringHelpers.h"
#include "foundation/Utf.h"
#include "foundation/VelkErrorCategory.h"
#include "foundation/process/ErrorText.h"
#include "foundation/process/SpawnChild.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace Brannor::Velk {

namespace {

const std::string kFailurePrefix = "Failed to open URL with error: ";

// Only text is folded, so prefix must be given in lower case.
bool startsWithNoCase(const std::string& text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

ErrorCode openFailure(const std::string& target, const std::string& reason) {
    return makeVelkCode(VelkGeneralFailure, toValidUtf8(target), kFailurePrefix + reason);
}

}  // namespace

bool isBrowserUrl(const std::string& url) {
    std::size_t rest = 0;
    if (startsWithNoCase(url, "https://")) {
        rest = 8;
    } else if (startsWithNoCase(url, "http://")) {
        rest = 7;
    } else {
        return false;
    }
    if (rest >= url.size() || url[rest] == '/' || url[rest] == '?' || url[rest] == '#') return false;  // no host
    // With a signed char, bytes from 0x80 up would be negative and count as control characters
    // here.
    for (const unsigned char c : url) {
        if (c <= 0x20 || c == 0x7f) return false;
    }
    // Text that the conversion leaves unchanged was valid UTF-8 already.
    return toValidUtf8(url) == url;
}

std::string findProgramOnPath(const std::string& name) {
    // A slash in the name would lead the search out of the PATH folders.
    if (name.empty() || name.find('/') != std::string::npos) return {};
    const char* path = std::getenv("PATH");
    const std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    for (const auto& folder : splitString(folders, ":")) {
        // An empty or relative entry would mean the current folder: never start from there.
        if (folder.empty() || folder.front() != '/') continue;
        const std::string candidate = folder + "/" + name;
        struct stat info {};
        // The file type is tested as well because access with X_OK also succeeds on a folder that
        // may be entered.
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

ErrorCode shellOpen(const std::string& target) {
    if (target.empty() || target.front() == '-') return openFailure(target, "not a URL or path that can be opened");
    const std::string opener = findProgramOnPath("xdg-open");
    if (opener.empty()) return openFailure(target, errorText(ENOENT));
    if (const int error = spawnDetached(SpawnRequest{opener, {target}, false})) {
        return openFailure(target, errorText(error));
    }
    return {};
}

}  // namespace Brannor::Velk
