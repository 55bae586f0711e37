#pragma once

#include "foundation/ErrorCode.h"
#include "foundation/storage/OAuthTokens.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Brannor::Velk {

// Which application folder is meant; any value other than allUsers is read as singleUser.
enum class StorageLocation : int {
    singleUser = 0,
    allUsers = 1,
};

// (appName, archivePath, report folder) -> whether the archive was built.
using PackReportFunction =
    std::function<bool(const std::string& appName, const std::string& archivePath, const std::string& reportFolder)>;
// Yields the fresh, empty folder in which the report is assembled.
using ReportFolderProvider = std::function<std::string()>;

// The one place through which the service and the desktop app keep their files and secrets.
class IStorage {
public:
    virtual ~IStorage() = default;

    virtual ErrorCode init(int environmentType) = 0;
    virtual ErrorCode shutdown() = 0;

    // "settings.json" of the user folder as compact JSON.
    virtual ErrorCode loadSettings(std::string& json) = 0;
    virtual ErrorCode storeSettings(const std::string& json) = 0;
    // "diagsettings.json" of the user folder as compact JSON; a missing file is the normal case.
    virtual ErrorCode loadDiagnosticSettings(std::string& json) = 0;

    // Sign-in data of the environment given to init.
    virtual std::optional<OAuthTokens> loadTokens() = 0;
    virtual ErrorCode storeTokens(const OAuthTokens& tokens) = 0;
    virtual ErrorCode clearTokens() = 0;
    virtual ErrorCode storeTokenExpiryInfo(const TokenExpiryInfo& info) = 0;
    virtual std::optional<TokenExpiryInfo> loadTokenExpiryInfo() = 0;
    virtual ErrorCode clearTokenExpiryInfo() = 0;

    virtual ErrorCode setSecret(const std::string& target, const std::string& value) = 0;
    virtual ErrorCode getSecret(const std::string& target, std::optional<std::string>& value) = 0;
    virtual ErrorCode removeSecret(const std::string& target) = 0;

    // The folder of the location, "/" and the name (an empty name gives the folder and "/").
    virtual std::string getAppFilePath(const std::string& name, StorageLocation location) = 0;
    // Writes a file of the user folder; the folder is not created.
    virtual ErrorCode writeAppFile(const std::string& content, const std::string& name) = 0;
    virtual void setTokensClearedCallback(std::function<void()> callback) = 0;

    virtual ErrorCode createDiagnosticReport(const std::string& archivePath, PackReportFunction packReport,
                                             ReportFolderProvider reportFolderProvider) = 0;

    // File operations that report failures instead of throwing; safe on any thread.
    virtual ErrorCode saveJsonFile(const nlohmann::json& json, const std::string& path) = 0;
    virtual ErrorCode loadJsonFile(const std::string& path, nlohmann::json& json) = 0;
    virtual ErrorCode writeBinaryFile(const std::string& path, std::span<const std::uint8_t> bytes) = 0;
    virtual ErrorCode readBinaryFile(const std::string& path, std::vector<std::uint8_t>& bytes) = 0;
    virtual bool fileExists(const std::string& path) = 0;
    virtual ErrorCode createDirectories(const std::string& path) = 0;
    virtual ErrorCode removeFileIfExists(const std::string& path) = 0;
    // Replaces the target in one step: when the move fails, the target keeps its old content.
    virtual ErrorCode moveFile(const std::string& from, const std::string& to) = 0;
};

}  // namespace Brannor::Velk
