/*
 * Keeps sign-in data in two places: name, e-mail and ID token in a file of the data folder, the
 * refresh token in the secure store, with the token and expiry records also cached in memory.
 * Loads answer from the cache first and read the disk only when it is empty; stores fill the cache
 * before they try the disk. init picks the environment, which decides the data folder and the
 * credential target, so it has to come before the sign-in calls. Settings, plain files and the
 * diagnostic report go through helper functions and the platform layer.
 */
#include "StorageImpl.h"

#include "foundation/FileHelpers.h"
#include "foundation/FolderKind.h"
#include "foundation/IPlatformSupport.h"
#include "foundation/JsonFileHelpers.h"
#include "foundation/JsonParsing.h"
#include "foundation/VelkErrorCategory.h"
#include "foundation/storage/DiagnosticReport.h"
#include "foundation/storage/KeychainSecureStorage.h"
#include "foundation/storage/SignInFiles.h"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace Brannor::Velk {

namespace {

// Exceptions thrown while dumping end here as an error code; text is assigned only when the dump
// succeeded.
ErrorCode compactJsonText(const nlohmann::json& json, std::string& text) {
    try {
        text = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return {};
    } catch (const std::exception& e) {
        return makeVelkError(e, {}, "Writing JSON");
    }
}

}  // namespace

StorageImpl::StorageImpl(ITimestampProvider& clock, std::string appName, std::string secureStoreSuffix)
    : StorageImpl(clock, std::move(appName), std::move(secureStoreSuffix), std::make_unique<KeychainSecureStorage>()) {}

StorageImpl::StorageImpl(ITimestampProvider& clock, std::string appName, std::string secureStoreSuffix,
                         std::unique_ptr<ISecureStorage> secureStorage)
    : clock_(clock),
      secureStore_(std::move(secureStorage)),
      appName_(std::move(appName)),
      secureStoreSuffix_(std::move(secureStoreSuffix)) {}

StorageImpl::~StorageImpl() {
    // Runs only when init was called and no shutdown followed; otherwise the store is merely
    // destroyed with the object.
    if (initialised_) shutdown();
}

// May be called again to switch the environment; with the same number the caches stay.
ErrorCode StorageImpl::init(int environmentType) {
    // The caches belong to the previous environment's files and credential.
    if (environmentType != environment_) {
        cachedTokens_.reset();
        cachedExpiryInfo_.reset();
    }
    environment_ = environmentType;
    // Set before the store's own init, so that the destructor still shuts the store down when that
    // init fails.
    initialised_ = true;
    if (secureStore_) return secureStore_->init();
    return {};
}

// The store is released even when its own shutdown fails, and that failure is still returned. A
// second call finds no store and reports success. The caches are kept, so a cached record can
// still be loaded, while calls for secrets answer with an error.
ErrorCode StorageImpl::shutdown() {
    ErrorCode result;
    if (secureStore_) {
        result = secureStore_->shutdown();
        secureStore_.reset();
    }
    initialised_ = false;
    return result;
}

// Folders and paths.

std::string StorageImpl::userFolder() const { return getPlatformSupport().getFolder(SingleUser, appName_); }

std::string StorageImpl::allUsersFolder() const { return getPlatformSupport().getFolder(AllUsers, appName_); }

std::string StorageImpl::dataFolder() const {
    return userFolder() + getPlatformSupport().getPathSeparator() + "Data" + environmentSuffix(environment_);
}

// The app name does not enter the target: storages with the same environment and suffix use one
// target whatever their app name.
std::string StorageImpl::credentialTarget() const {
    return "Brannor Qorvane" + environmentSuffix(environment_) + secureStoreSuffix_;
}

std::string StorageImpl::tokenFilePath() const {
    return dataFolder() + getPlatformSupport().getPathSeparator() + "access.txt";
}

std::string StorageImpl::expiryFilePath() const {
    return dataFolder() + getPlatformSupport().getPathSeparator() + "expiryinfo.txt";
}

std::string StorageImpl::getAppFilePath(const std::string& name, StorageLocation location) {
    const std::string folder = location == StorageLocation::allUsers ? allUsersFolder() : userFolder();
    return folder + getPlatformSupport().getPathSeparator() + name;
}

// Settings.

ErrorCode StorageImpl::loadSettings(std::string& json) {
    // The text handed back is dumped anew from the parsed value and is not the file's own text: {
    // "b": 1, "a": 2 } comes back as {"a":2,"b":1}.
    const std::string path = getAppFilePath("settings.json", StorageLocation::singleUser);
    nlohmann::json value;
    ErrorCode error = loadJsonFromFile(path, value, kMaxSmallFileSize);
    if (!error.failed()) error = compactJsonText(value, json);
    if (error.failed()) {
        spdlog::error("Settings file could not be read at: \"{}\", {}", path, error.toString());
        return error;
    }
    return {};
}

ErrorCode StorageImpl::loadDiagnosticSettings(std::string& json) {
    nlohmann::json value;
    const std::string path = getAppFilePath("diagsettings.json", StorageLocation::singleUser);
    // Unlike in loadSettings, a failure is returned without a log entry from here.
    if (ErrorCode error = loadJsonFromFile(path, value, kMaxSmallFileSize); error.failed()) return error;
    return compactJsonText(value, json);
}

ErrorCode StorageImpl::storeSettings(const std::string& json) {
    // Parsed before the file is touched: text that does not parse ends in an error and the stored
    // settings stay as they were.
    JsonParseResult parsed = parseJsonLimited(json, JsonParseScope::wholeText);
    if (!parsed.value) return makeVelkCode(VelkGeneralFailure, "storeSettings", parsed.reason);
    return saveJsonToFile(*parsed.value, getAppFilePath("settings.json", StorageLocation::singleUser));
}

ErrorCode StorageImpl::writeAppFile(const std::string& content, const std::string& name) {
    return writeStringToFile(content, getAppFilePath(name, StorageLocation::singleUser));
}

void StorageImpl::setTokensClearedCallback(std::function<void()> callback) {
    tokensClearedCallback_ = std::move(callback);
}

// Secrets.

ErrorCode StorageImpl::secureStoreMissing() const {
    return makeVelkCode(VelkGeneralFailure, "secure storage", "the storage has been shut down");
}

// The store is null after shutdown, so the three secret calls test it each time and return an
// error instead of using a null pointer.
ErrorCode StorageImpl::setSecret(const std::string& target, const std::string& value) {
    return secureStore_ ? secureStore_->setSecret(target, value) : secureStoreMissing();
}

ErrorCode StorageImpl::getSecret(const std::string& target, std::optional<std::string>& value) {
    return secureStore_ ? secureStore_->getSecret(target, value) : secureStoreMissing();
}

ErrorCode StorageImpl::removeSecret(const std::string& target) {
    return secureStore_ ? secureStore_->removeSecret(target) : secureStoreMissing();
}

// Sign-in data.

std::optional<OAuthTokens> StorageImpl::loadTokens() {
    // Answers without looking at file or credential, so changes made by another process stay
    // unseen until the cache is emptied.
    if (cachedTokens_) return cachedTokens_;
    const std::string path = tokenFilePath();
    // No file means signed out, which is normal and not logged.
    if (!getPlatformSupport().exists(path)) return std::nullopt;

    std::string text;
    std::string fault;
    std::optional<OAuthTokens> tokens;
    if (ErrorCode error = readSignInFile(path, text); error.failed()) {
        fault = error.toString();
    } else {
        tokens = decodeTokenFile(text, fault);
    }
    if (!tokens) {
        spdlog::error("Token load or parse error {}", fault);
        return std::nullopt;
    }

    std::optional<std::string> refreshToken;
    const ErrorCode secret = getSecret(credentialTarget(), refreshToken);
    // A file without its refresh token is treated as signed out. A failed lookup and a missing
    // credential end alike, and neither is cached, so the next call tries again.
    if (secret.failed() || !refreshToken) {
        spdlog::warn("Failed loading refresh token: {}", secret.toString());
        return std::nullopt;
    }
    tokens->refreshToken = std::move(*refreshToken);
    // Cached only now that both halves are present. accessToken and expiryTime are still empty in
    // a record read from disk.
    cachedTokens_ = tokens;
    return tokens;
}

ErrorCode StorageImpl::storeTokens(const OAuthTokens& tokens) {
    // Cached first and kept on the failures below, so this run goes on with the new tokens even
    // when nothing reached the disk.
    cachedTokens_ = tokens;
    const std::string folder = dataFolder();
    const std::string path = tokenFilePath();
    ErrorCode written = preparePrivateDataFolder(folder);
    // The file and the credential are one pair: when the credential cannot be stored, the earlier
    // file comes back, so that a later start never pairs the new name and ID token with the old
    // refresh token.
    std::optional<std::string> earlierFile;
    // Read before the write below replaces it. No value means there was no file, an empty text
    // that it was empty or unreadable; the rollback treats these alike and removes the new file.
    if (!written.failed() && getPlatformSupport().exists(path)) {
        std::string text;
        if (readSignInFile(path, text).failed()) text.clear();  // unreadable: nothing to pair with
        earlierFile = std::move(text);
    }
    // The file goes before the credential because a failed setSecret can then be undone from
    // earlierFile, without having to read the old refresh token.
    if (!written.failed()) written = writePrivateFile(path, encodeTokenFile(tokens));
    if (written.failed()) {
        // The earlier file and credential stay a consistent pair; this run keeps the new record.
        spdlog::error("Token file could not be written: {}", written.toString());
        return written;
    }
    const ErrorCode stored = setSecret(credentialTarget(), tokens.refreshToken);
    if (!stored.failed()) return {};

    // With no file before, the new one is removed and a later start finds nobody signed in; with
    // an earlier file, its text is written back unchanged.
    ErrorCode restored = earlierFile && !earlierFile->empty() ? writePrivateFile(path, *earlierFile)
                                                              : getPlatformSupport().removeFile(path);
    if (restored.failed()) {
        // Without the file nothing loads: signed out, never a mixed pair.
        ::unlink(path.c_str());
    }
    spdlog::error("Refresh token could not be stored, the earlier sign-in data is kept: {}", stored.toString());
    return stored;
}

// The cache goes first, so a loadTokens from the callback cannot return the old record from
// memory. The result speaks for the credential alone: once that is gone, loadTokens returns
// nothing even if the file is still there.
ErrorCode StorageImpl::clearTokens() {
    cachedTokens_.reset();
    getPlatformSupport().removeFile(tokenFilePath());
    const ErrorCode removed = removeSecret(credentialTarget());
    // Called after both removals were tried, even when they failed.
    if (tokensClearedCallback_) tokensClearedCallback_();
    return removed;
}

ErrorCode StorageImpl::storeTokenExpiryInfo(const TokenExpiryInfo& info) {
    // As in storeTokens, the cache keeps the new value when the write fails; a later start then
    // reads whatever the file holds.
    cachedExpiryInfo_ = info;
    ErrorCode written = preparePrivateDataFolder(dataFolder());
    if (!written.failed()) written = writePrivateFile(expiryFilePath(), encodeExpiryFile(info));
    if (written.failed()) spdlog::error("Expiry info file could not be written: {}", written.toString());
    return written;
}

std::optional<TokenExpiryInfo> StorageImpl::loadTokenExpiryInfo() {
    if (cachedExpiryInfo_) return cachedExpiryInfo_;
    const std::string path = expiryFilePath();
    if (!getPlatformSupport().exists(path)) return std::nullopt;

    std::string text;
    std::string fault;
    std::optional<TokenExpiryInfo> info;
    if (ErrorCode error = readSignInFile(path, text); error.failed()) {
        fault = error.toString();
    } else {
        info = decodeExpiryFile(text, fault);
    }
    if (!info) {
        // Nothing is cached on a fault, so the next call reads the file again.
        spdlog::error("Expiry info load or parse error {}", fault);
        return std::nullopt;
    }
    cachedExpiryInfo_ = info;
    return info;
}

ErrorCode StorageImpl::clearTokenExpiryInfo() {
    cachedExpiryInfo_.reset();
    const std::string path = expiryFilePath();
    // Clearing twice is no error: a missing file counts as cleared.
    if (!getPlatformSupport().exists(path)) return {};
    return getPlatformSupport().removeFile(path);
}

// Diagnostic report.

ErrorCode StorageImpl::createDiagnosticReport(const std::string& archivePath, PackReportFunction packReport,
                                              ReportFolderProvider reportFolderProvider) {
    // The user folder is handed over whole, along with the data folders of other environments in
    // it; of the all-users folder only the current environment's data folder is named.
    DiagnosticReportSources sources;
    sources.appName = appName_;
    sources.userFolder = userFolder();
    sources.allUsersDataFolder =
        allUsersFolder() + getPlatformSupport().getPathSeparator() + "Data" + environmentSuffix(environment_);
    sources.runtimeFolder = getPlatformSupport().getFolder(SingleUser, "Brannor Runtime");
    return buildDiagnosticReport(sources, archivePath, packReport, reportFolderProvider);
}

// File operations.

ErrorCode StorageImpl::saveJsonFile(const nlohmann::json& json, const std::string& path) {
    return saveJsonToFile(json, path);
}

ErrorCode StorageImpl::loadJsonFile(const std::string& path, nlohmann::json& json) {
    return loadJsonFromFile(path, json);
}

ErrorCode StorageImpl::writeBinaryFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    // Replaced as a whole: a reader never sees half an image.
    return replaceFileContents(path, bytes);
}

ErrorCode StorageImpl::readBinaryFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    // Cleared first, so the caller's earlier content is gone even when the read fails.
    bytes.clear();
    // The qualifier is needed: inside this class the plain name means this member function, which
    // hides the free function and would call itself.
    return Velk::readBinaryFile(path, bytes);
}

bool StorageImpl::fileExists(const std::string& path) { return getPlatformSupport().exists(path); }

ErrorCode StorageImpl::createDirectories(const std::string& path) { return getPlatformSupport().createDirectories(path); }

ErrorCode StorageImpl::removeFileIfExists(const std::string& path) {
    // An empty path, or one that lstat does not find, leaves nothing to do and counts as success.
    struct stat st {};
    // lstat, so that a dangling link still counts as something to remove.
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return {};
    return getPlatformSupport().removeFile(path);
}

// Both paths have to be on one file system; across two, rename fails and nothing is copied.
ErrorCode StorageImpl::moveFile(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty()) return makeVelkCode(VelkGeneralFailure, "moveFile", "empty path");
    // rename replaces the target in one step: a failed move leaves the old target in place.
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        // Saved at once, as building the message may change errno. EIO stands in for 0, so that a
        // failed move is never reported with code 0.
        const int err = errno;
        return errnoError(err != 0 ? err : EIO, "moveFile", from + " -> " + to);
    }
    return {};
}

}  // namespace Brannor::Velk
