/*
 * Converts the UI state records to and from JSON and names some of their values in words. Each
 * reader checks the required keys, then the members, and returns an Outcome; the reader of the
 * enclosing record decides what that means for the whole. An incomplete nested part is tolerated,
 * while a type error climbs to the top and rejects the document. The public fromJson functions
 * give out a record only after a complete read, and the writers produce the keys that the readers
 * require.
 */
#include "ipc/HollinUIState.h"

#include "foundation/LogText.h"
#include "foundation/StringHelpers.h"
#include "ipc/JsonFieldHelpers.h"
#include "ipc/JsonValueReaders.h"

namespace Brannor::Velk {

using nlohmann::json;

namespace {

// A nested part that is not an object or lacks a required key falls back to its default; a member of
// the wrong type anywhere makes the whole document unreadable.
enum class Outcome { Read, Incomplete, TypeError };

// Only username is required: a missing email does not make the part incomplete, but is left to
// readTextMember.
Outcome readUserLoginInfo(const json& v, UserLoginInfo& r) {
    if (!containsKeys(v, "username")) return Outcome::Incomplete;
    if (!readTextMember(v, "username", r.username) || !readTextMember(v, "email", r.email)) return Outcome::TypeError;
    return Outcome::Read;
}

Outcome readGenericErrorMessage(const json& v, GenericErrorMessage& r) {
    if (!containsKeys(v, "genericErrorMessage")) return Outcome::Incomplete;
    if (!readTextMember(v, "genericErrorMessage", r.genericErrorMessage)) return Outcome::TypeError;
    return Outcome::Read;
}

// Processes travel as one text separated by ";", so they are read into a local string first and
// split once all members have been read.
Outcome readShutdownRequest(const json& v, ShutdownRequest& r) {
    if (!containsKeys(v, "processes", "title", "shutdownVelkClients")) return Outcome::Incomplete;
    std::string processes;
    if (!readTextMember(v, "processes", processes) || !readTextMember(v, "title", r.title) ||
        !readFlagMember(v, "shutdownVelkClients", r.shutdownVelkClients)) {
        return Outcome::TypeError;
    }
    r.processes = splitString(processes, ";");
    return Outcome::Read;
}

// clientAppName is not among the required keys, so a document without it is not incomplete.
Outcome readCoreState(const json& v, CoreState& r) {
    if (!containsKeys(v, "environmentType", "hasInternet", "loggedInState", "userLoginInfo")) {
        return Outcome::Incomplete;
    }
    if (!readWholeNumberMember(v, "environmentType", r.environmentType) ||
        !readFlagMember(v, "hasInternet", r.hasInternet) ||
        !readWholeNumberMember(v, "loggedInState", r.loggedInState) ||
        !readTextMember(v, "clientAppName", r.clientAppName)) {
        return Outcome::TypeError;
    }
    UserLoginInfo user;
    // The const operator[] of nlohmann::json must not be used with a missing key; the containsKeys
    // check above is what allows this access.
    switch (readUserLoginInfo(v["userLoginInfo"], user)) {
        case Outcome::Read: r.userLoginInfo = std::move(user); break;
        case Outcome::Incomplete: r.userLoginInfo = {}; break;
        // A wrong type in the login data rejects the core state as well, and through
        // readHollinUIState the whole document.
        case Outcome::TypeError: return Outcome::TypeError;
    }
    return Outcome::Read;
}

// The key shutdownMessage has to be present, but its content may be incomplete: an empty object
// there keeps the default request, and the result is still Read.
Outcome readNotificationsState(const json& v, NotificationsState& r) {
    if (!containsKeys(v, "showMinimumVersionWarning", "nointernetwarning", "shutdownWarning", "shutdownMessage")) {
        return Outcome::Incomplete;
    }
    if (!readFlagMember(v, "showMinimumVersionWarning", r.showMinimumVersionWarning) ||
        !readFlagMember(v, "nointernetwarning", r.nointernetwarning) ||
        !readFlagMember(v, "shutdownWarning", r.shutdownWarning)) {
        return Outcome::TypeError;
    }
    ShutdownRequest shutdown;
    switch (readShutdownRequest(v["shutdownMessage"], shutdown)) {
        case Outcome::Read: r.shutdownMessage = std::move(shutdown); break;
        case Outcome::Incomplete: break;
        case Outcome::TypeError: return Outcome::TypeError;
    }
    // Looked up with find because this key is optional; without it the member keeps its default.
    if (const auto it = v.find("genericErrorMessage"); it != v.end()) {
        GenericErrorMessage message;
        switch (readGenericErrorMessage(*it, message)) {
            case Outcome::Read: r.genericErrorMessage = std::move(message); break;
            case Outcome::Incomplete: break;
            case Outcome::TypeError: return Outcome::TypeError;
        }
    }
    return Outcome::Read;
}

// Only coreState is required. With {"coreState": {}} the nested reader returns Incomplete, the
// core state keeps its defaults, and this still returns Read, so a caller cannot tell default
// values from sent ones.
Outcome readHollinUIState(const json& v, HollinUIState& r) {
    if (!containsKeys(v, "coreState")) return Outcome::Incomplete;
    CoreState core;
    switch (readCoreState(v["coreState"], core)) {
        case Outcome::Read: r.coreState = std::move(core); break;
        case Outcome::Incomplete: break;
        case Outcome::TypeError: return Outcome::TypeError;
    }
    // A document without notificationsState is accepted and leaves the notifications at their
    // defaults.
    if (const auto it = v.find("notificationsState"); it != v.end()) {
        NotificationsState notifications;
        switch (readNotificationsState(*it, notifications)) {
            case Outcome::Read: r.notificationsState = std::move(notifications); break;
            case Outcome::Incomplete: break;
            case Outcome::TypeError: return Outcome::TypeError;
        }
    }
    return Outcome::Read;
}

Outcome readUserLoginStatus(const json& v, UserLoginStatus& r) {
    if (!containsKeys(v, "loggedIn", "username")) return Outcome::Incomplete;
    if (!readFlagMember(v, "loggedIn", r.loggedIn) || !readTextMember(v, "username", r.username) ||
        !readTextMember(v, "email", r.email)) {
        return Outcome::TypeError;
    }
    return Outcome::Read;
}

// The response is flat: "value" sits beside coreState in the same object, so the whole of v goes
// to the state reader. An incomplete state is passed on here, not replaced by a default.
Outcome readLogoutResponse(const json& v, LogoutResponse& r) {
    const Outcome state = readHollinUIState(v, r.uiState);
    if (state != Outcome::Read) return state;
    return readFlagMember(v, "value", r.value) ? Outcome::Read : Outcome::TypeError;
}

// At the top level there is no enclosing record to supply a default, so Incomplete and TypeError
// both end as nullopt.
template <typename Record, typename Reader>
std::optional<Record> readRecord(const json& v, Reader reader) {
    Record record;
    if (reader(v, record) != Outcome::Read) return std::nullopt;
    return record;
}

// Reads into a fresh record and moves it over only on success. A failed read leaves target as it
// was, and a successful one replaces it whole: members missing from the document do not keep
// target's old values.
template <typename Record, typename Reader>
bool readInto(const json& v, Record& target, Reader reader) {
    Record record;
    if (reader(v, record) != Outcome::Read) return false;
    target = std::move(record);
    return true;
}

json writeUserLoginInfo(const UserLoginInfo& r) {
    return json{{"username", r.username}, {"email", r.email}};
}

// Joins with the same ";" on which readShutdownRequest splits; the two must change together.
json writeShutdownRequest(const ShutdownRequest& r) {
    return json{{"title", r.title},
                {"processes", joinStrings(r.processes, ";")},
                {"shutdownVelkClients", r.shutdownVelkClients}};
}

json writeCoreState(const CoreState& r) {
    return json{{"environmentType", r.environmentType},
                {"hasInternet", r.hasInternet},
                {"loggedInState", r.loggedInState},
                {"userLoginInfo", writeUserLoginInfo(r.userLoginInfo)},
                {"clientAppName", r.clientAppName}};
}

json writeNotificationsState(const NotificationsState& r) {
    json j{{"shutdownMessage", writeShutdownRequest(r.shutdownMessage)},
           {"nointernetwarning", r.nointernetwarning},
           {"showMinimumVersionWarning", r.showMinimumVersionWarning},
           {"shutdownWarning", r.shutdownWarning}};
    // Written only when set, so that a reader can tell "no message" from an empty one. The key
    // appears twice, as the member and inside its object: {"genericErrorMessage":
    // {"genericErrorMessage": "text"}}.
    if (r.genericErrorMessage) {
        j["genericErrorMessage"] = json{{"genericErrorMessage", r.genericErrorMessage->genericErrorMessage}};
    }
    return j;
}

// Writes both parts even when they hold defaults, although the reader could do without
// notificationsState.
json writeHollinUIState(const HollinUIState& r) {
    return json{{"coreState", writeCoreState(r.coreState)},
                {"notificationsState", writeNotificationsState(r.notificationsState)}};
}

}  // namespace

// The protocol version is ignored by the conversions here, in both directions: each record has a
// single layout.
template <>
std::optional<UserLoginInfo> fromJson<UserLoginInfo>(const json& v, const ProtocolVersion&) {
    return readRecord<UserLoginInfo>(v, readUserLoginInfo);
}
template <>
std::optional<GenericErrorMessage> fromJson<GenericErrorMessage>(const json& v, const ProtocolVersion&) {
    return readRecord<GenericErrorMessage>(v, readGenericErrorMessage);
}
template <>
std::optional<ShutdownRequest> fromJson<ShutdownRequest>(const json& v, const ProtocolVersion&) {
    return readRecord<ShutdownRequest>(v, readShutdownRequest);
}
template <>
std::optional<CoreState> fromJson<CoreState>(const json& v, const ProtocolVersion&) {
    return readRecord<CoreState>(v, readCoreState);
}
template <>
std::optional<NotificationsState> fromJson<NotificationsState>(const json& v, const ProtocolVersion&) {
    return readRecord<NotificationsState>(v, readNotificationsState);
}
template <>
std::optional<HollinUIState> fromJson<HollinUIState>(const json& v, const ProtocolVersion&) {
    return readRecord<HollinUIState>(v, readHollinUIState);
}
template <>
std::optional<UserLoginStatus> fromJson<UserLoginStatus>(const json& v, const ProtocolVersion&) {
    return readRecord<UserLoginStatus>(v, readUserLoginStatus);
}
template <>
std::optional<LogoutResponse> fromJson<LogoutResponse>(const json& v, const ProtocolVersion&) {
    return readRecord<LogoutResponse>(v, readLogoutResponse);
}

// These overloads update an existing record and return false, with target untouched, when the
// document is incomplete or has a wrong type.
bool fromJson(const json& v, const ProtocolVersion&, CoreState& target) { return readInto(v, target, readCoreState); }
bool fromJson(const json& v, const ProtocolVersion&, NotificationsState& target) {
    return readInto(v, target, readNotificationsState);
}
bool fromJson(const json& v, const ProtocolVersion&, HollinUIState& target) {
    return readInto(v, target, readHollinUIState);
}
bool fromJson(const json& v, const ProtocolVersion&, ShutdownRequest& target) {
    return readInto(v, target, readShutdownRequest);
}
bool fromJson(const json& v, const ProtocolVersion&, GenericErrorMessage& target) {
    return readInto(v, target, readGenericErrorMessage);
}

// The toJson functions here have no failing case; the optional they return is always filled.
std::optional<json> toJson(const UserLoginInfo& r, const ProtocolVersion&) { return writeUserLoginInfo(r); }
std::optional<json> toJson(const GenericErrorMessage& r, const ProtocolVersion&) {
    return json{{"genericErrorMessage", r.genericErrorMessage}};
}
std::optional<json> toJson(const ShutdownRequest& r, const ProtocolVersion&) { return writeShutdownRequest(r); }
std::optional<json> toJson(const CoreState& r, const ProtocolVersion&) { return writeCoreState(r); }
std::optional<json> toJson(const NotificationsState& r, const ProtocolVersion&) { return writeNotificationsState(r); }
std::optional<json> toJson(const HollinUIState& r, const ProtocolVersion&) { return writeHollinUIState(r); }
std::optional<json> toJson(const UserLoginStatus& r, const ProtocolVersion&) {
    return json{{"loggedIn", r.loggedIn}, {"username", r.username}, {"email", r.email}};
}
std::optional<json> toJson(const LogoutResponse& r, const ProtocolVersion&) {
    // Adds "value" to the state's own object, the flat form that readLogoutResponse expects.
    json j = writeHollinUIState(r.uiState);
    j["value"] = r.value;
    return j;
}

// Text for people, not for the protocol, where the state travels as a number; numbers other than 0
// and 1 share one text.
std::string loggedInStateName(int32_t state) {
    switch (state) {
        case 0: return "Initial";
        case 1: return "Logged In";
        default: return "(unknown state)";
    }
}

// Each entry brings its own leading newline, so the text ends without one. The processes are
// joined with "," here, unlike the ";" of the JSON form.
std::string notificationsSummary(const NotificationsState& state) {
    if (!state.shutdownWarning && !state.showMinimumVersionWarning && !state.nointernetwarning &&
        !state.genericErrorMessage) {
        return "(No notifications)";
    }
    std::string text = "Notifications:";
    if (state.shutdownWarning) {
        // Process names are other programs' texts.
        text += "\n- Shutting down clients: " + textForLog(joinStrings(state.shutdownMessage.processes, ","));
    }
    if (state.showMinimumVersionWarning) text += "\n- Minimum version warning";
    return text;
}

// The named modes start at 1, so 0 gives "(Unknown)", as do negative numbers and those above 4.
std::string startModeName(int32_t mode) {
    switch (mode) {
        case 1: return "Login";
        case 2: return "No Internet";
        case 3: return "Shutdown for Update";
        case 4: return "Minimum Version Warning";
        default: return "(Unknown)";
    }
}

}  // namespace Brannor::Velk
