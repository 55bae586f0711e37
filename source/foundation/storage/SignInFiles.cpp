/*
 * Turns the sign-in and expiry records into compact JSON text and back, and does the private file
 * and folder work around them. Decoding parses the text, then copies the known keys one at a time
 * and stops at the first value of the wrong kind. Nothing here keeps state between calls.
 * preparePrivateDataFolder has to succeed before writePrivateFile can count on a folder with mode
 * 0700.
 */
#include "SignInFiles.h"

#include "foundation/FileHelpers.h"
#include "foundation/IPlatformSupport.h"
#include "foundation/JsonFileHelpers.h"
#include "foundation/UniqueFd.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace Brannor::Velk {

namespace {

using nlohmann::json;

// Both files hold a few kilobytes at most; anything far larger is not ours.
constexpr std::size_t maxSignInFileSize = kMaxSmallFileSize;

// Bytes that are not valid UTF-8, for instance in a display name, become the replacement
// character; with the default handler dump would throw instead.
std::string dumpCompact(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// An integer unchanged, a floating-point number truncated toward zero; nothing else.
bool readSeconds(const json& value, std::int64_t& seconds) {
    // Must come before the is_number_integer test, which is also true for unsigned values:
    // 9223372036854775808 would pass there and turn negative, whereas here it is refused.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
        seconds = static_cast<std::int64_t>(number);
        return true;
    }
    if (value.is_number_integer()) {
        seconds = value.get<std::int64_t>();
        return true;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The cast of a value outside the range would be undefined.
        if (!(number > -9223372036854775808.0 && number < 9223372036854775808.0)) return false;
        seconds = static_cast<std::int64_t>(number);
        return true;
    }
    return false;
}

// An absent key is no fault: the field keeps its default, so a file lacking some keys still
// decodes. A key holding null is a fault, since null is not a string.
bool takeText(const json& object, const char* key, std::string& field, std::string& fault) {
    const auto it = object.find(key);
    if (it == object.end()) return true;
    if (!it->is_string()) {
        fault = std::string("\"") + key + "\" is not a string";
        return false;
    }
    field = it->get<std::string>();
    return true;
}

// Absent keys are treated as in takeText. "1700000000" in quotes gives "is not a number", while
// 1e30 gives "is out of range"; both leave the field untouched.
bool takeSeconds(const json& object, const char* key, std::int64_t& field, std::string& fault) {
    const auto it = object.find(key);
    if (it == object.end()) return true;
    if (!readSeconds(*it, field)) {
        fault = std::string("\"") + key + (it->is_number() ? "\" is out of range" : "\" is not a number");
        return false;
    }
    return true;
}

// The parser's own messages quote the text where it stopped: only the position is kept.
bool parseFirstValue(const std::string& text, json& value, std::string& fault) {
    const ErrorCode parsed = parseJsonText(text, value, {});
    if (parsed.failed()) {
        fault = parsed.details;
        return false;
    }
    return true;
}

}  // namespace

std::string encodeTokenFile(const OAuthTokens& tokens) {
    // The object type keeps its keys sorted, which gives the file its key order; the order of
    // these assignments has no effect.
    json file = json::object();
    file["idToken"] = tokens.idToken;
    file["issuedAtTime"] = tokens.issuedAtTime;
    file["userDisplayName"] = tokens.userDisplayName;
    file["userEmail"] = tokens.userEmail;
    file["version"] = 1;
    return dumpCompact(file);
}

std::string encodeExpiryFile(const TokenExpiryInfo& info) {
    json file = json::object();
    file["expiryTime"] = info.expiryTime;
    file["userID"] = info.userID;
    return dumpCompact(file);
}

std::optional<OAuthTokens> decodeTokenFile(const std::string& text, std::string& fault) {
    json value;
    if (!parseFirstValue(text, value, fault)) return std::nullopt;
    OAuthTokens tokens;
    // A value that is valid JSON but no object, such as [] or null, is not a fault: the record
    // comes back with its defaults.
    if (value.is_object()) {
        if (!takeText(value, "userDisplayName", tokens.userDisplayName, fault) ||
            !takeText(value, "userEmail", tokens.userEmail, fault) ||
            !takeSeconds(value, "issuedAtTime", tokens.issuedAtTime, fault) ||
            !takeText(value, "idToken", tokens.idToken, fault)) {
            return std::nullopt;
        }
    }
    return tokens;
}

std::optional<TokenExpiryInfo> decodeExpiryFile(const std::string& text, std::string& fault) {
    json value;
    if (!parseFirstValue(text, value, fault)) return std::nullopt;
    TokenExpiryInfo info;
    if (value.is_object()) {
        if (!takeSeconds(value, "expiryTime", info.expiryTime, fault) ||
            !takeText(value, "userID", info.userID, fault)) {
            return std::nullopt;
        }
    }
    return info;
}

ErrorCode readSignInFile(const std::string& path, std::string& text) {
    return readTextFile(path, text, maxSignInFileSize);
}

ErrorCode preparePrivateDataFolder(const std::string& path) {
    IPlatformSupport& platform = getPlatformSupport();
    const std::string parent = platform.getParentPath(path);
    if (!parent.empty() && !platform.exists(parent)) {
        if (ErrorCode error = platform.createDirectories(parent); error.failed()) return error;
    }
    // Created with 0700 from the start, so there is no moment with wider rights. EEXIST goes on to
    // the checks below, because the existing entry may be a file or belong to someone else.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errnoError(errno, "cannot create folder", path);
    // A folder that exists already may come from an older version with looser rights.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errnoError(errno, "cannot read folder", path);
    if (!S_ISDIR(st.st_mode)) return errnoError(ENOTDIR, "not a folder", path);
    // The owner is checked before the chmod, as a process running as root could change the rights
    // of another user's folder without an error.
    if (st.st_uid != ::geteuid()) return errnoError(EPERM, "folder is owned by another user", path);
    // The mask includes the set-user-ID, set-group-ID and sticky bits: 0755 and 02700 both lead to
    // the chmod, 0700 does not.
    if ((st.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0) {
        return errnoError(errno, "cannot make folder private", path);
    }
    return {};
}

ErrorCode writePrivateFile(const std::string& path, const std::string& text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return replaceFileContents(path, {bytes, text.size()}, FileWriteOptions{0600, true});
}

}  // namespace Brannor::Velk
