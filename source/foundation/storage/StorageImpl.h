/*
 * Joins sign-in files, a secure store, settings and plain file calls in one object behind
 * IStorage. The environment number given to init and the secure store suffix decide which data
 * folder and credential the sign-in calls work on. Load, store and clear share two cached records,
 * and shutdown gives up the secure store for good. The usual order is construct, init, use,
 * shutdown, with the destructor making up for a shutdown that was left out.
 */
#pragma once

#include "foundation/ITimestampProvider.h"
#include "foundation/storage/ISecureStorage.h"
#include "foundation/storage/IStorage.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Brannor::Velk {

// Folders: the user folder is getFolder(SingleUser, appName), the all-users folder
// getFolder(AllUsers, appName); sign-in data lies in "Data" + environment suffix of the user folder.
// No lock: the sign-in operations rely on their callers never overlapping them.
class StorageImpl final : public IStorage {
public:
    // The secure store is the Secret Service.
    StorageImpl(ITimestampProvider& clock, std::string appName, std::string secureStoreSuffix);
    // With a secure store of the caller's choice (tests, programs without a keyring).
    StorageImpl(ITimestampProvider& clock, std::string appName, std::string secureStoreSuffix,
                std::unique_ptr<ISecureStorage> secureStorage);
    ~StorageImpl() override;
    StorageImpl(const StorageImpl&) = delete;
    StorageImpl& operator=(const StorageImpl&) = delete;

    ErrorCode init(int environmentType) override;
    ErrorCode shutdown() override;

    ErrorCode loadSettings(std::string& json) override;
    ErrorCode storeSettings(const std::string& json) override;
    ErrorCode loadDiagnosticSettings(std::string& json) override;

    // Empty when signed out, and also when the file or its refresh token cannot be read; those
    // failures are logged.
    std::optional<OAuthTokens> loadTokens() override;
    // Fails when the file or the credential could not be written, yet the next loadTokens of this
    // object returns the new tokens.
    ErrorCode storeTokens(const OAuthTokens& tokens) override;
    ErrorCode clearTokens() override;
    ErrorCode storeTokenExpiryInfo(const TokenExpiryInfo& info) override;
    std::optional<TokenExpiryInfo> loadTokenExpiryInfo() override;
    ErrorCode clearTokenExpiryInfo() override;

    ErrorCode setSecret(const std::string& target, const std::string& value) override;
    ErrorCode getSecret(const std::string& target, std::optional<std::string>& value) override;
    ErrorCode removeSecret(const std::string& target) override;

    std::string getAppFilePath(const std::string& name, StorageLocation location) override;
    ErrorCode writeAppFile(const std::string& content, const std::string& name) override;
    // Holds one callback at most: a later call replaces the earlier one, and an empty function
    // turns it off.
    void setTokensClearedCallback(std::function<void()> callback) override;

    ErrorCode createDiagnosticReport(const std::string& archivePath, PackReportFunction packReport,
                                     ReportFolderProvider reportFolderProvider) override;

    ErrorCode saveJsonFile(const nlohmann::json& json, const std::string& path) override;
    ErrorCode loadJsonFile(const std::string& path, nlohmann::json& json) override;
    ErrorCode writeBinaryFile(const std::string& path, std::span<const std::uint8_t> bytes) override;
    ErrorCode readBinaryFile(const std::string& path, std::vector<std::uint8_t>& bytes) override;
    bool fileExists(const std::string& path) override;
    ErrorCode createDirectories(const std::string& path) override;
    ErrorCode removeFileIfExists(const std::string& path) override;
    ErrorCode moveFile(const std::string& from, const std::string& to) override;

    // Where the sign-in data of the current environment lives.
    std::string dataFolder() const;
    std::string credentialTarget() const;

private:
    std::string userFolder() const;
    std::string allUsersFolder() const;
    std::string tokenFilePath() const;
    std::string expiryFilePath() const;
    ErrorCode secureStoreMissing() const;

    ITimestampProvider& clock_;
    // Used for paths and targets until init sets another, so dataFolder gives an answer even
    // before init.
    int environment_ = 2;
    // Owned; null from shutdown on, which is what the secret calls test.
    std::unique_ptr<ISecureStorage> secureStore_;
    std::string appName_;
    std::string secureStoreSuffix_;
    // Belongs to environment_: init empties it when the number changes. It may hold tokens that
    // never reached the disk.
    std::optional<OAuthTokens> cachedTokens_;
    std::optional<TokenExpiryInfo> cachedExpiryInfo_;
    std::function<void()> tokensClearedCallback_;
    // Tells the destructor whether there is a shutdown left to do.
    bool initialised_ = false;
};

}  // namespace Brannor::Velk
