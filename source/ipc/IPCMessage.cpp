/*
 * Converts between IPCMessageData and the JSON envelope text that travels over a socket. Writing
 * builds the outer text by hand and lets the JSON library quote and escape each value; reading
 * parses the whole text, checks the header and then fills a record. Both directions report failure
 * through an empty result rather than an exception, and callers have to test for it.
 */
#include "ipc/IPCMessage.h"

#include "foundation/JsonParsing.h"
#include "foundation/VelkErrorCategory.h"

#include <spdlog/spdlog.h>

#include <exception>

namespace Brannor::Velk {

namespace {

using nlohmann::json;

// Only null, {} and [] count as empty; 0, false and "" are real payloads and are written.
bool isEmptyPayload(const json& payload) {
    return payload.is_null() || ((payload.is_object() || payload.is_array()) && payload.empty());
}

// Compact, raw UTF-8; invalid UTF-8 becomes U+FFFD instead of throwing.
void appendJson(std::string& out, const json& value) {
    out += value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The pointer refers into the object, so it is good only while that object lives unchanged.
const json* stringMember(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return nullptr;
    return &*it;
}

}  // namespace

std::string serializeIPCMessage(const IPCMessageData& message) {
    return serializeIPCEnvelope(message.IPCSocketAddress, message.destinationID, message.messageType,
                                message.payload);
}

std::string serializeIPCEnvelope(const std::string& senderAddress, const std::string& destinationID,
                                 const std::string& messageType, const nlohmann::json& payload) {
    try {
        // The members in byte order of their names, as nlohmann's sorted objects write them.
        std::string text;
        text.reserve(96 + senderAddress.size() + destinationID.size() + messageType.size());
        text += R"({"header":{"IPCSocketAddress":)";
        appendJson(text, json(senderAddress));
        text += R"(,"destinationID":)";
        appendJson(text, json(destinationID));
        text += R"(,"messageType":)";
        appendJson(text, json(messageType));
        text += '}';
        if (!isEmptyPayload(payload)) {
            text += R"(,"payload":)";
            appendJson(text, payload);
        }
        text += '}';
        return text;
    } catch (const std::exception& e) {
        spdlog::error("IPC message could not be written: {}", e.what());
        return {};
    }
}

std::optional<json> parseJsonLogged(const std::string& text, ErrorCode& error) {
    JsonParseResult parsed = parseJsonLimited(text, JsonParseScope::wholeText, kMaxJsonNestingDepth);
    if (parsed.value) return std::move(parsed.value);
    spdlog::error("json parse error: {}", parsed.reason);
    // Written only on failure; after a successful parse the caller's error keeps its earlier
    // value.
    error = makeVelkCode(VelkGeneralFailure, {}, parsed.reason);
    return std::nullopt;
}

std::optional<IPCMessageData> parseIPCMessage(const std::string& text) {
    ErrorCode error;
    std::optional<json> root = parseJsonLogged(text, error);
    if (!root) {
        spdlog::error("json parse error: {}", error.details);
        return std::nullopt;
    }
    if (!root->is_object()) return std::nullopt;
    const auto header = root->find("header");
    if (header == root->end() || !header->is_object()) return std::nullopt;
    const json* address = stringMember(*header, "IPCSocketAddress");
    const json* destination = stringMember(*header, "destinationID");
    const json* type = stringMember(*header, "messageType");
    // A missing or non-string member rejects the message, while empty strings pass and additional
    // members are ignored.
    if (!address || !destination || !type) return std::nullopt;

    IPCMessageData message;
    message.IPCSocketAddress = address->get_ref<const std::string&>();
    message.destinationID = destination->get_ref<const std::string&>();
    message.messageType = type->get_ref<const std::string&>();
    // The parsed tree is local and dropped on return, so the payload can be moved out instead of
    // copied. Without the member, payload stays null.
    if (const auto payload = root->find("payload"); payload != root->end()) message.payload = std::move(*payload);
    return message;
}

}  // namespace Brannor::Velk
