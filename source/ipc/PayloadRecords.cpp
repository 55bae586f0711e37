/*
 * Turns IPC payload records into JSON objects and back, with one fromJson and one toJson per
 * record. Most readers first check that the required keys are present, then fill a fresh record
 * member by member; the first member that cannot be read ends the || chain, and the half-filled
 * record is dropped for nullopt. The list of required keys thus decides which payloads are
 * refused, and the record's defaults decide what a left-out optional key means. Writers put out
 * each key their reader looks for, so a key must be renamed in both functions of a pair together.
 */
#include "ipc/PayloadRecords.h"

#include "ipc/JsonFieldHelpers.h"
#include "ipc/JsonValueReaders.h"

namespace Brannor::Velk {

using nlohmann::json;

// Keys that a reader reads without requiring them take the record's default when absent.

template <>
std::optional<ClientConnectionData> fromJson<ClientConnectionData>(const json& p, const ProtocolVersion&) {
    // clientAppID and value are read below but not required here: a client that leaves them out is
    // accepted with an empty clientAppID and the client type kProductClientType (0).
    if (!containsKeys(p, "senderID", "applicationName", "applicationVersion", "allowMultipleInstances",
                      "protocolVersion", "minProtocolVersion", "processID")) {
        return std::nullopt;
    }
    ClientConnectionData r;
    // Being optional covers absence only. A clientAppID that is present but holds a number still
    // refuses the whole payload.
    if (!readTextMember(p, "clientAppID", r.clientAppID) || !readTextMember(p, "senderID", r.senderID) ||
        !readTextMember(p, "applicationName", r.applicationName) ||
        !readTextMember(p, "applicationVersion", r.applicationVersion) ||
        !readFlagMember(p, "allowMultipleInstances", r.allowMultipleInstances) ||
        !readProtocolVersionMember(p, "protocolVersion", r.protocolVersion) ||
        !readProtocolVersionMember(p, "minProtocolVersion", r.minProtocolVersion) ||
        !readWholeNumberMember(p, "processID", r.processID) || !readWholeNumberMember(p, "value", r.clientType)) {
        return std::nullopt;
    }
    // IPCSocketAddress is still empty here, even if the payload has a key of that name, because
    // nothing above reads it.
    return r;
}

std::optional<json> toJson(const ClientConnectionData& r, const ProtocolVersion&) {
    // Each version goes out as one number, so {1, 2} is written as 1002. IPCSocketAddress is left
    // out, so a record that has it set does not compare equal after a round trip.
    return json{{"clientAppID", r.clientAppID},
                {"senderID", r.senderID},
                {"applicationName", r.applicationName},
                {"applicationVersion", r.applicationVersion},
                {"allowMultipleInstances", r.allowMultipleInstances},
                {"protocolVersion", protocolVersionToNumber(r.protocolVersion)},
                {"minProtocolVersion", protocolVersionToNumber(r.minProtocolVersion)},
                {"processID", r.processID},
                {"value", r.clientType}};
}

template <>
std::optional<ConnectResponse> fromJson<ConnectResponse>(const json& p, const ProtocolVersion&) {
    // Both keys are required, so the record's default environmentType of 2 never stands in for one
    // the sender left out.
    if (!containsKeys(p, "environmentType", "connectionSuccesful")) return std::nullopt;
    ConnectResponse r;
    if (!readWholeNumberMember(p, "environmentType", r.environmentType) ||
        !readFlagMember(p, "connectionSuccesful", r.connectionSuccesful)) {
        return std::nullopt;
    }
    return r;
}

std::optional<json> toJson(const ConnectResponse& r, const ProtocolVersion&) {
    // A refused connection is written with its false spelled out, since the reader takes a missing
    // flag as a malformed payload and not as false.
    return json{{"environmentType", r.environmentType}, {"connectionSuccesful", r.connectionSuccesful}};
}

template <>
std::optional<DisconnectRequest> fromJson<DisconnectRequest>(const json& p, const ProtocolVersion&) {
    // Unlike in a connect, value is required here: a disconnect that does not state its client
    // type is refused, not taken as a product's.
    if (!containsKeys(p, "senderID", "value")) return std::nullopt;
    DisconnectRequest r;
    if (!readTextMember(p, "senderID", r.senderID) || !readWholeNumberMember(p, "value", r.clientType)) {
        return std::nullopt;
    }
    return r;
}

std::optional<json> toJson(const DisconnectRequest& r, const ProtocolVersion&) {
    return json{{"senderID", r.senderID}, {"value", r.clientType}};
}

template <>
std::optional<GuiConnectRequest> fromJson<GuiConnectRequest>(const json& p, const ProtocolVersion&) {
    // Without this check an empty object would pass as version {0, 1} twice, the defaults of
    // ProtocolVersion, though the peer never stated a version.
    if (!containsKeys(p, "protocolVersion", "minProtocolVersion")) return std::nullopt;
    GuiConnectRequest r;
    if (!readProtocolVersionMember(p, "protocolVersion", r.protocolVersion) ||
        !readProtocolVersionMember(p, "minProtocolVersion", r.minProtocolVersion)) {
        return std::nullopt;
    }
    return r;
}

std::optional<json> toJson(const GuiConnectRequest& r, const ProtocolVersion&) {
    // The default {0, 1} goes out as 0 * 1000 + 1 = 1.
    return json{{"protocolVersion", protocolVersionToNumber(r.protocolVersion)},
                {"minProtocolVersion", protocolVersionToNumber(r.minProtocolVersion)}};
}

template <>
std::optional<AtrionContentRequest> fromJson<AtrionContentRequest>(const json& p, const ProtocolVersion&) {
    // company, value and requestID may be missing. The two texts then stay empty and requestID
    // stays -1.
    if (!containsKeys(p, "applicationName", "applicationDerivate", "applicationVersion", "language", "licenseType",
                      "senderID")) {
        return std::nullopt;
    }
    AtrionContentRequest r;
    // value is text in this record but a whole number in connect and disconnect, so the reader
    // used must match the message that arrived.
    if (!readTextMember(p, "company", r.company) || !readTextMember(p, "applicationName", r.applicationName) ||
        !readTextMember(p, "applicationDerivate", r.applicationDerivate) ||
        !readTextMember(p, "applicationVersion", r.applicationVersion) ||
        !readTextMember(p, "language", r.language) || !readTextMember(p, "licenseType", r.licenseType) ||
        !readTextMember(p, "value", r.value) || !readTextMember(p, "senderID", r.senderID) ||
        !readWholeNumberMember(p, "requestID", r.requestID)) {
        return std::nullopt;
    }
    return r;
}

std::optional<json> toJson(const AtrionContentRequest& r, const ProtocolVersion&) {
    // An unset requestID goes out as -1, which reads back the same as a missing one.
    return json{{"company", r.company},
                {"applicationName", r.applicationName},
                {"applicationDerivate", r.applicationDerivate},
                {"applicationVersion", r.applicationVersion},
                {"language", r.language},
                {"licenseType", r.licenseType},
                {"value", r.value},
                {"senderID", r.senderID},
                {"requestID", r.requestID}};
}

template <>
std::optional<AtrionContentDownloadResult> fromJson<AtrionContentDownloadResult>(const json& p,
                                                                                 const ProtocolVersion&) {
    // These keys are required whatever the outcome: a result with success false is still refused
    // when it has no value.
    if (!containsKeys(p, "requestID", "success", "value")) return std::nullopt;
    AtrionContentDownloadResult r;
    if (!readWholeNumberMember(p, "requestID", r.requestID) || !readFlagMember(p, "success", r.success) ||
        !readTextMember(p, "value", r.value)) {
        return std::nullopt;
    }
    return r;
}

std::optional<json> toJson(const AtrionContentDownloadResult& r, const ProtocolVersion&) {
    // value is written even when it is empty, because the reader refuses a result without that
    // key.
    return json{{"requestID", r.requestID}, {"success", r.success}, {"value", r.value}};
}

template <>
std::optional<VersionCheckRequest> fromJson<VersionCheckRequest>(const json& p, const ProtocolVersion&) {
    // version is the one key read below that is not required. When it is missing, r.version stays
    // empty and the request is still accepted.
    if (!containsKeys(p, "platform", "value", "requestID", "senderID")) return std::nullopt;
    VersionCheckRequest r;
    if (!readTextMember(p, "platform", r.platform) || !readTextMember(p, "version", r.version) ||
        !readTextMember(p, "value", r.value) || !readWholeNumberMember(p, "requestID", r.requestID) ||
        !readTextMember(p, "senderID", r.senderID)) {
        return std::nullopt;
    }
    return r;
}

std::optional<json> toJson(const VersionCheckRequest& r, const ProtocolVersion&) {
    return json{{"platform", r.platform},
                {"version", r.version},
                {"value", r.value},
                {"requestID", r.requestID},
                {"senderID", r.senderID}};
}

template <>
std::optional<VersionCheckResult> fromJson<VersionCheckResult>(const json& p, const ProtocolVersion&) {
    // The two Data texts are optional: a result with just requestID 7, a maintenanceVersion and a
    // majorVersion is accepted, and both Data members stay empty.
    if (!containsKeys(p, "requestID", "maintenanceVersion", "majorVersion")) return std::nullopt;
    VersionCheckResult r;
    if (!readWholeNumberMember(p, "requestID", r.requestID) ||
        !readTextMember(p, "maintenanceVersion", r.maintenanceVersion) ||
        !readTextMember(p, "maintenanceVersionData", r.maintenanceVersionData) ||
        !readTextMember(p, "majorVersion", r.majorVersion) ||
        !readTextMember(p, "majorVersionData", r.majorVersionData)) {
        return std::nullopt;
    }
    return r;
}

std::optional<json> toJson(const VersionCheckResult& r, const ProtocolVersion&) {
    return json{{"requestID", r.requestID},
                {"maintenanceVersion", r.maintenanceVersion},
                {"maintenanceVersionData", r.maintenanceVersionData},
                {"majorVersion", r.majorVersion},
                {"majorVersionData", r.majorVersionData}};
}

template <>
std::optional<ShutdownForInstallationRequest> fromJson<ShutdownForInstallationRequest>(const json& p,
                                                                                       const ProtocolVersion&) {
    // The record's default for shutdownVelkClients is true, but a payload has to state it: leaving
    // it out refuses the request and does not mean true.
    if (!containsKeys(p, "title", "module", "shutdownVelkClients")) return std::nullopt;
    ShutdownForInstallationRequest r;
    if (!readTextMember(p, "title", r.title) || !readTextMember(p, "module", r.module) ||
        !readFlagMember(p, "shutdownVelkClients", r.shutdownVelkClients)) {
        return std::nullopt;
    }
    return r;
}

std::optional<json> toJson(const ShutdownForInstallationRequest& r, const ProtocolVersion&) {
    return json{{"title", r.title}, {"module", r.module}, {"shutdownVelkClients", r.shutdownVelkClients}};
}

template <>
std::optional<ProtocolHandlerMessage> fromJson<ProtocolHandlerMessage>(const json& p, const ProtocolVersion&) {
    // This reader does without the shared helpers, so it rules out the bad shapes itself: no
    // object, no uri, or a uri that is not text.
    if (!p.is_object()) return std::nullopt;
    const auto uri = p.find("uri");
    // The order matters: end() must not be dereferenced, and get_ref below throws on a value that
    // is not a string, while readers must not throw.
    if (uri == p.end() || !uri->is_string()) return std::nullopt;
    // get_ref yields a reference into p. The record takes its own copy of the text, so it may
    // outlive the payload.
    return ProtocolHandlerMessage{uri->get_ref<const std::string&>()};
}

std::optional<json> toJson(const ProtocolHandlerMessage& r, const ProtocolVersion&) {
    // The double braces are needed: nlohmann makes an object of a list whose elements are all
    // two-element arrays starting with a string. With single braces this would be the array
    // ["uri", ...].
    return json{{"uri", r.uri}};
}

template <>
std::optional<LoginPressedResponse> fromJson<LoginPressedResponse>(const json& p, const ProtocolVersion&) {
    LoginPressedResponse r;
    // A payload that is not an object, such as null, skips the read and keeps the default true,
    // and so does an object without the key. Only a loginPressedSuccess of the wrong type gives
    // nullopt.
    if (p.is_object() && !readFlagMember(p, "loginPressedSuccess", r.loginPressedSuccess)) return std::nullopt;
    return r;
}

std::optional<json> toJson(const LoginPressedResponse& r, const ProtocolVersion&) {
    // A failed login has to be written out as false, since a missing key reads as true.
    return json{{"loginPressedSuccess", r.loginPressedSuccess}};
}

template <>
std::optional<InternetStatus> fromJson<InternetStatus>(const json& p, const ProtocolVersion&) {
    // A missing key is refused and not read as offline, which the default false would otherwise
    // make of it.
    if (!containsKeys(p, "internetConnected")) return std::nullopt;
    InternetStatus r;
    if (!readFlagMember(p, "internetConnected", r.internetConnected)) return std::nullopt;
    return r;
}

std::optional<json> toJson(const InternetStatus& r, const ProtocolVersion&) {
    return json{{"internetConnected", r.internetConnected}};
}

template <>
std::optional<IntValueMessage> fromJson<IntValueMessage>(const json& p, const ProtocolVersion&) {
    // The last three records share the key value and differ in the type they accept, so the
    // caller's choice of record decides how the same payload is judged.
    if (!containsKeys(p, "value")) return std::nullopt;
    IntValueMessage r;
    if (!readWholeNumberMember(p, "value", r.value)) return std::nullopt;
    return r;
}

std::optional<json> toJson(const IntValueMessage& r, const ProtocolVersion&) {
    return json{{"value", r.value}};
}

template <>
std::optional<BoolValueMessage> fromJson<BoolValueMessage>(const json& p, const ProtocolVersion&) {
    // An empty object would otherwise read as false, the same as an answer that was really given.
    if (!containsKeys(p, "value")) return std::nullopt;
    BoolValueMessage r;
    if (!readFlagMember(p, "value", r.value)) return std::nullopt;
    return r;
}

std::optional<json> toJson(const BoolValueMessage& r, const ProtocolVersion&) {
    return json{{"value", r.value}};
}

template <>
std::optional<StringValueMessage> fromJson<StringValueMessage>(const json& p, const ProtocolVersion&) {
    // Requiring the key keeps a payload without any text from reading as an empty one.
    if (!containsKeys(p, "value")) return std::nullopt;
    StringValueMessage r;
    if (!readTextMember(p, "value", r.value)) return std::nullopt;
    return r;
}

std::optional<json> toJson(const StringValueMessage& r, const ProtocolVersion&) {
    return json{{"value", r.value}};
}

}  // namespace Brannor::Velk
