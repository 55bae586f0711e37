/*
 * Converts the service settings between their struct and JSON text. Reading is all or nothing:
 * text that is no object, has no environmentType string or holds a field of the wrong type gives
 * no settings at all. Other missing keys keep the struct's defaults. Writing puts out every key
 * that reading looks for, with the environment as a name instead of a number.
 */
#include "velkservice/ServiceSettings.h"

#include "foundation/JsonParsing.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace Brannor::Velk {
namespace {

using nlohmann::json;

// Numbers other than 0 and 1 are written as production, so a 7 comes back as 2 after writing and
// reading.
const char* environmentName(std::int32_t environment) {
    if (environment == 0) return "development";
    if (environment == 1) return "staging";
    return "production";
}

// The match is exact: "Staging" with a capital gives 2, like any unknown name.
std::int32_t environmentFromName(const std::string& name) {
    if (name == "development") return 0;
    if (name == "staging") return 1;
    return 2;
}

// Low 32 bits, as a 32-bit read of a wider number gives.
std::int32_t low32(std::uint64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

// false when the value has a type the field does not take.
bool readInt(const json& object, const char* key, std::int32_t& field) {
    const auto it = object.find(key);
    // A missing key is no error: the field keeps the value it came in with.
    if (it == object.end()) return true;
    if (it->is_boolean()) {
        field = it->get<bool>() ? 1 : 0;
    } else if (it->is_number_unsigned()) {
        // Tested before is_number_integer(), which is true for unsigned values as well. 4294967297
        // is 2^32 + 1 and gives 1; 4294967295 gives -1.
        field = low32(it->get<std::uint64_t>());
    } else if (it->is_number_integer()) {
        // Negative numbers keep their low bits too: -1 stays -1, and -4294967297 also gives -1.
        field = low32(static_cast<std::uint64_t>(it->get<std::int64_t>()));
    } else if (it->is_number_float()) {
        // Toward zero; held inside the 64-bit range so that the conversion stays defined.
        const double truncated = std::trunc(it->get<double>());
        // Just below 2^63, which is about 9.22e18. A value of 1e30 is held here before the cast,
        // while -2.7 simply becomes -2.
        constexpr double limit = 9.2e18;
        const double held = truncated > limit ? limit : (truncated < -limit ? -limit : truncated);
        field = low32(static_cast<std::uint64_t>(static_cast<std::int64_t>(held)));
    } else {
        return false;
    }
    return true;
}

// Stricter than readInt, which takes true as 1: here a 0 or 1 in place of a boolean is refused.
bool readBool(const json& object, const char* key, bool& field) {
    const auto it = object.find(key);
    if (it == object.end()) return true;
    if (!it->is_boolean()) return false;
    field = it->get<bool>();
    return true;
}

}  // namespace

std::optional<ServiceSettings> readServiceSettings(const std::string& text) {
    JsonParseResult parsed = parseJsonLimited(text, JsonParseScope::wholeText);
    if (!parsed.value) return std::nullopt;
    const json document = std::move(*parsed.value);
    if (!document.is_object()) return std::nullopt;
    const auto environment = document.find("environmentType");
    if (environment == document.end() || !environment->is_string()) return std::nullopt;

    ServiceSettings settings;
    settings.environmentType = environmentFromName(environment->get<std::string>());
    // The chain stops at the first field it cannot read. The fields filled up to then are given up
    // with the whole struct.
    const bool readable = readBool(document, "removeUnresponsiveClients", settings.removeUnresponsiveClients) &&
                          readInt(document, "exitPeriodKeepAlive", settings.exitPeriodKeepAlive) &&
                          readInt(document, "keepAliveAfterBrowserLoginSeconds",
                                  settings.keepAliveAfterBrowserLoginSeconds) &&
                          readInt(document, "asyncTokenRefreshThresholdMinutes",
                                  settings.asyncTokenRefreshThresholdMinutes) &&
                          readInt(document, "networkCheckOperationTimeoutSeconds",
                                  settings.networkCheckOperationTimeoutSeconds) &&
                          readBool(document, "enableDebugLog", settings.enableDebugLog) &&
                          readBool(document, "tlsRevocationForceSoftFail", settings.tlsRevocationForceSoftFail);
    if (!readable) return std::nullopt;
    return settings;
}

std::string writeServiceSettings(const ServiceSettings& settings) {
    json document = json::object();
    document["environmentType"] = environmentName(settings.environmentType);
    document["removeUnresponsiveClients"] = settings.removeUnresponsiveClients;
    document["exitPeriodKeepAlive"] = settings.exitPeriodKeepAlive;
    document["keepAliveAfterBrowserLoginSeconds"] = settings.keepAliveAfterBrowserLoginSeconds;
    document["asyncTokenRefreshThresholdMinutes"] = settings.asyncTokenRefreshThresholdMinutes;
    document["networkCheckOperationTimeoutSeconds"] = settings.networkCheckOperationTimeoutSeconds;
    document["enableDebugLog"] = settings.enableDebugLog;
    document["tlsRevocationForceSoftFail"] = settings.tlsRevocationForceSoftFail;
    // An indent of -1 keeps the text on one line; with replace, dump() substitutes invalid UTF-8
    // instead of throwing.
    return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace Brannor::Velk
