#pragma once

#include "ipc/ProtocolVersion.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace Brannor::Velk {

struct UserLoginInfo {
    std::string username;
    std::string email;

    bool operator==(const UserLoginInfo&) const = default;
};

struct GenericErrorMessage {
    std::string genericErrorMessage;

    bool operator==(const GenericErrorMessage&) const = default;
};

// A pending shutdown for an installation; processes travel as one text joined with ";".
struct ShutdownRequest {
    std::string title;
    std::vector<std::string> processes;
    bool shutdownVelkClients = true;

    bool operator==(const ShutdownRequest&) const = default;
};

struct CoreState {
    int32_t environmentType = 2;  // 0 development, 1 staging, 2 production
    bool hasInternet = true;
    int32_t loggedInState = 0;    // 0 "Initial", 1 "Logged In"
    UserLoginInfo userLoginInfo;
    std::string clientAppName;    // the product that asked for the minimum-version warning

    bool operator==(const CoreState&) const = default;
};

struct NotificationsState {
    std::optional<GenericErrorMessage> genericErrorMessage;  // present, even empty, means an error text
    ShutdownRequest shutdownMessage;
    bool nointernetwarning = false;
    bool showMinimumVersionWarning = false;
    bool shutdownWarning = false;

    bool operator==(const NotificationsState&) const = default;
};

// What the service keeps for the desktop app and sends on connect and on change.
struct HollinUIState {
    CoreState coreState;
    NotificationsState notificationsState;

    bool operator==(const HollinUIState&) const = default;
};

struct UserLoginStatus {
    bool loggedIn = false;
    std::string username;
    std::string email;

    bool operator==(const UserLoginStatus&) const = default;
};

// "logoutResponse": the state after the sign-out plus the outcome under "value".
struct LogoutResponse {
    bool value = false;
    HollinUIState uiState;

    bool operator==(const LogoutResponse&) const = default;
};

template <> std::optional<UserLoginInfo> fromJson<UserLoginInfo>(const nlohmann::json&, const ProtocolVersion&);
template <> std::optional<GenericErrorMessage> fromJson<GenericErrorMessage>(const nlohmann::json&, const ProtocolVersion&);
template <> std::optional<ShutdownRequest> fromJson<ShutdownRequest>(const nlohmann::json&, const ProtocolVersion&);
template <> std::optional<CoreState> fromJson<CoreState>(const nlohmann::json&, const ProtocolVersion&);
template <> std::optional<NotificationsState> fromJson<NotificationsState>(const nlohmann::json&, const ProtocolVersion&);
template <> std::optional<HollinUIState> fromJson<HollinUIState>(const nlohmann::json&, const ProtocolVersion&);
template <> std::optional<UserLoginStatus> fromJson<UserLoginStatus>(const nlohmann::json&, const ProtocolVersion&);
template <> std::optional<LogoutResponse> fromJson<LogoutResponse>(const nlohmann::json&, const ProtocolVersion&);

// Read into an existing record: true when read; the target is unchanged otherwise.
bool fromJson(const nlohmann::json& value, const ProtocolVersion& peer, CoreState& target);
bool fromJson(const nlohmann::json& value, const ProtocolVersion& peer, NotificationsState& target);
bool fromJson(const nlohmann::json& value, const ProtocolVersion& peer, HollinUIState& target);
bool fromJson(const nlohmann::json& value, const ProtocolVersion& peer, ShutdownRequest& target);
bool fromJson(const nlohmann::json& value, const ProtocolVersion& peer, GenericErrorMessage& target);

std::optional<nlohmann::json> toJson(const UserLoginInfo& record, const ProtocolVersion& peer);
std::optional<nlohmann::json> toJson(const GenericErrorMessage& record, const ProtocolVersion& peer);
std::optional<nlohmann::json> toJson(const ShutdownRequest& record, const ProtocolVersion& peer);
std::optional<nlohmann::json> toJson(const CoreState& record, const ProtocolVersion& peer);
std::optional<nlohmann::json> toJson(const NotificationsState& record, const ProtocolVersion& peer);
std::optional<nlohmann::json> toJson(const HollinUIState& record, const ProtocolVersion& peer);
std::optional<nlohmann::json> toJson(const UserLoginStatus& record, const ProtocolVersion& peer);
std::optional<nlohmann::json> toJson(const LogoutResponse& record, const ProtocolVersion& peer);

// Log texts.
// 0 "Initial", 1 "Logged In", else "(unknown state)".
std::string loggedInStateName(int32_t state);
// "(No notifications)", or "Notifications:" and one line per shutdown request / minimum-version warning.
std::string notificationsSummary(const NotificationsState& state);
inline std::string notificationsStateToText(const NotificationsState& state) { return notificationsSummary(state); }
// 1 "Login", 2 "No Internet", 3 "Shutdown for Update", 4 "Minimum Version Warning", else "(Unknown)".
std::string startModeName(int32_t mode);

}  // namespace Brannor::Velk
