#pragma once

#include "ipc/ProtocolVersion.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace Brannor::Velk {

// Client types: the "value" of a product's "connect" and "disconnect".
inline constexpr int32_t kProductClientType = 0;
inline constexpr int32_t kRuntimeClientType = 1;

// "connect" from a product or runtime client.
struct ClientConnectionData {
    std::string clientAppID;
    std::string senderID;
    std::string applicationName;
    std::string applicationVersion;
    bool allowMultipleInstances = false;
    ProtocolVersion protocolVersion;
    ProtocolVersion minProtocolVersion;
    int32_t processID = 0;
    std::string IPCSocketAddress;  // never in the JSON: the receiver copies the envelope's sender in
    int32_t clientType = kProductClientType;  // key "value"

    bool operator==(const ClientConnectionData&) const = default;
};

// "connectResponse" to a product or runtime client.
struct ConnectResponse {
    int32_t environmentType = 2;
    bool connectionSuccesful = false;  // the key is spelled so on the wire

    bool operator==(const ConnectResponse&) const = default;
};

// "disconnect" from a product or runtime client.
struct DisconnectRequest {
    std::string senderID;
    int32_t clientType = kProductClientType;  // key "value"

    bool operator==(const DisconnectRequest&) const = default;
};

// "connect" from the desktop app.
struct GuiConnectRequest {
    ProtocolVersion protocolVersion;
    ProtocolVersion minProtocolVersion;

    bool operator==(const GuiConnectRequest&) const = default;
};

// "downloadAtrionContent" from a runtime client.
struct AtrionContentRequest {
    std::string company;
    std::string applicationName;
    std::string applicationDerivate;
    std::string applicationVersion;
    std::string language;
    std::string licenseType;
    std::string value;
    std::string senderID;
    int32_t requestID = -1;

    bool operator==(const AtrionContentRequest&) const = default;
};

// "downloadAtrionContentResponse" to a runtime client.
struct AtrionContentDownloadResult {
    int32_t requestID = -1;
    bool success = false;
    std::string value;  // the content file's path

    bool operator==(const AtrionContentDownloadResult&) const = default;
};

// "checkUpdateAvailable" from a runtime client.
struct VersionCheckRequest {
    std::string platform;
    std::string version;
    std::string value;  // the product's identifier
    int32_t requestID = -1;
    std::string senderID;

    bool operator==(const VersionCheckRequest&) const = default;
};

// "checkUpdateAvailableResponse" to a runtime client.
struct VersionCheckResult {
    int32_t requestID = -1;
    std::string maintenanceVersion;
    std::string maintenanceVersionData;
    std::string majorVersion;
    std::string majorVersionData;

    bool operator==(const VersionCheckResult&) const = default;
};

// "requestShutdownForInstallation" from the update helper.
struct ShutdownForInstallationRequest {
    std::string title;
    std::string module;
    bool shutdownVelkClients = true;

    bool operator==(const ShutdownForInstallationRequest&) const = default;
};

// "ProtocolHandler" on the URI hand-over socket.
struct ProtocolHandlerMessage {
    std::string uri;

    bool operator==(const ProtocolHandlerMessage&) const = default;
};

// "loginPressedResponse" to the desktop app; no payload reads as success.
struct LoginPressedResponse {
    bool loginPressedSuccess = true;

    bool operator==(const LoginPressedResponse&) const = default;
};

// "internetStatus" to the desktop app.
struct InternetStatus {
    bool internetConnected = false;

    bool operator==(const InternetStatus&) const = default;
};

// "flushRetryQueue": the dismissed notification (0 shutdown request, 1 minimum version, 2 no internet).
struct IntValueMessage {
    int32_t value = 0;

    bool operator==(const IntValueMessage&) const = default;
};

// "protocolHandlerResponse".
struct BoolValueMessage {
    bool value = false;

    bool operator==(const BoolValueMessage&) const = default;
};

// "showMinimumVersionWarning": the sender ID of the asking client.
struct StringValueMessage {
    std::string value;

    bool operator==(const StringValueMessage&) const = default;
};

template <> std::optional<ClientConnectionData> fromJson<ClientConnectionData>(const nlohmann::json&, const ProtocolVersion&);
template <> std::optional<ConnectResponse> fromJson<ConnectResponse>(const nlohmann::json&, const ProtocolVersion&);
template <> std::optional<DisconnectRequest> fromJson<DisconnectRequest>(const nlohmann::json&, const ProtocolVersion&);
template <> std::optional<GuiConnectRequest> fromJson<GuiConnectRequest>(const nlohmann::json&, const ProtocolVersion&);
template <> std::optional<AtrionContentRequest> fromJson<AtrionContentRequest>(const nlohmann::json&, const ProtocolVersion&);
template <> std::optional<AtrionContentDownloadResult> fromJson<AtrionContentDownloadResult>(const nlohmann::json&, const ProtocolVersion&);
template <> std::optional<VersionCheckRequest> fromJson<VersionCheckRequest>(const nlohmann::json&, const ProtocolVersion&);
template <> std::optional<VersionCheckResult> fromJson<VersionCheckResult>(const nlohmann::json&, const ProtocolVersion&);
template <> std::optional<ShutdownForInstallationRequest> fromJson<ShutdownForInstallationRequest>(const nlohmann::json&, const ProtocolVersion&);
template <> std::optional<ProtocolHandlerMessage> fromJson<ProtocolHandlerMessage>(const nlohmann::json&, const ProtocolVersion&);
template <> std::optional<LoginPressedResponse> fromJson<LoginPressedResponse>(const nlohmann::json&, const ProtocolVersion&);
template <> std::optional<InternetStatus> fromJson<InternetStatus>(const nlohmann::json&, const ProtocolVersion&);
template <> std::optional<IntValueMessage> fromJson<IntValueMessage>(const nlohmann::json&, const ProtocolVersion&);
template <> std::optional<BoolValueMessage> fromJson<BoolValueMessage>(const nlohmann::json&, const ProtocolVersion&);
template <> std::optional<StringValueMessage> fromJson<StringValueMessage>(const nlohmann::json&, const ProtocolVersion&);

// Writers: every key of the record, whatever the values.
std::optional<nlohmann::json> toJson(const ClientConnectionData& record, const ProtocolVersion& peer);
std::optional<nlohmann::json> toJson(const ConnectResponse& record, const ProtocolVersion& peer);
std::optional<nlohmann::json> toJson(const DisconnectRequest& record, const ProtocolVersion& peer);
std::optional<nlohmann::json> toJson(const GuiConnectRequest& record, const ProtocolVersion& peer);
std::optional<nlohmann::json> toJson(const AtrionContentRequest& record, const ProtocolVersion& peer);
std::optional<nlohmann::json> toJson(const AtrionContentDownloadResult& record, const ProtocolVersion& peer);
std::optional<nlohmann::json> toJson(const VersionCheckRequest& record, const ProtocolVersion& peer);
std::optional<nlohmann::json> toJson(const VersionCheckResult& record, const ProtocolVersion& peer);
std::optional<nlohmann::json> toJson(const ShutdownForInstallationRequest& record, const ProtocolVersion& peer);
std::optional<nlohmann::json> toJson(const ProtocolHandlerMessage& record, const ProtocolVersion& peer);
std::optional<nlohmann::json> toJson(const LoginPressedResponse& record, const ProtocolVersion& peer);
std::optional<nlohmann::json> toJson(const InternetStatus& record, const ProtocolVersion& peer);
std::optional<nlohmann::json> toJson(const IntValueMessage& record, const ProtocolVersion& peer);
std::optional<nlohmann::json> toJson(const BoolValueMessage& record, const ProtocolVersion& peer);
std::optional<nlohmann::json> toJson(const StringValueMessage& record, const ProtocolVersion& peer);

}  // namespace Brannor::Velk
