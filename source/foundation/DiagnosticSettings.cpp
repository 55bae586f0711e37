/*
 * Converts diagnostic settings between JSON and their struct, and lets a process wait until a
 * debugger is attached. parseDiagnosticSettings passes text through the limited JSON parser to
 * readDiagnosticSettings and turns an exception from either into an empty result. Absent members
 * keep the struct's defaults, so a partial document is accepted, while one wrongly typed member
 * discards the whole document.
 */
#include "DiagnosticSettings.h"

#include "JsonParsing.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <thread>

namespace Brannor::Velk {

std::optional<DiagnosticSettings> readDiagnosticSettings(const nlohmann::json& json) {
    DiagnosticSettings settings;
    // Valid JSON that is not an object, such as [] or null, yields the defaults, not an empty
    // optional.
    if (!json.is_object()) return settings;
    auto readFlag = [&json](const char* key, bool& field) {
        if (const auto it = json.find(key); it != json.end()) field = it->get<bool>();
    };
    readFlag("waitForDebuggerQOR", settings.waitForDebuggerQOR);
    readFlag("waitForDebuggerHOLN", settings.waitForDebuggerHOLN);
    readFlag("enableQMLDebuggerQOR", settings.enableQMLDebuggerQOR);
    readFlag("waitForQMLDebuggerQOR", settings.waitForQMLDebuggerQOR);
    if (const auto it = json.find("clientAndGUITimeoutMinutes"); it != json.end()) {
        const nlohmann::json& value = *it;
        if (value.is_number_float()) {
            // Truncated toward zero; values beyond int32 are held at its limits (the cast would be undefined).
            const double minutes = value.get<double>();
            // The limits are compared before the cast: 2.9 gives 2, -0.5 gives 0 and 1e12 gives
            // 2147483647.
            settings.clientAndGUITimeoutMinutes =
                minutes >= 2147483647.0    ? std::numeric_limits<std::int32_t>::max()
                : minutes <= -2147483648.0 ? std::numeric_limits<std::int32_t>::min()
                                           : static_cast<std::int32_t>(minutes);
        } else if (value.is_number_unsigned()) {
            settings.clientAndGUITimeoutMinutes = static_cast<std::int32_t>(value.get<std::uint64_t>());
        } else {
            // Integers and booleans; every other type raises the library's type error.
            settings.clientAndGUITimeoutMinutes = value.get<std::int32_t>();
        }
    }
    return settings;
}

std::optional<nlohmann::json> writeDiagnosticSettings(const DiagnosticSettings& settings) {
    return nlohmann::json{
        {"waitForDebuggerHOLN", settings.waitForDebuggerHOLN},
        {"waitForDebuggerQOR", settings.waitForDebuggerQOR},
        {"enableQMLDebuggerQOR", settings.enableQMLDebuggerQOR},
        {"waitForQMLDebuggerQOR", settings.waitForQMLDebuggerQOR},
        {"clientAndGUITimeoutMinutes", settings.clientAndGUITimeoutMinutes},
    };
}

std::optional<DiagnosticSettings> parseDiagnosticSettings(const std::string& text) {
    try {
        const JsonParseResult parsed = parseJsonLimited(text, JsonParseScope::wholeText);
        if (!parsed.value) return std::nullopt;
        return readDiagnosticSettings(*parsed.value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool isDebuggerPresent() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The kernel puts the tracer's process id after this label, 0 when there is none. The
        // offset 10 is the label's length, and strtol skips the whitespace that follows.
        if (line.rfind("TracerPid:", 0) == 0) return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
    }
    // A status file that cannot be opened also ends here, as no debugger.
    return false;
}

// Blocks the calling thread with no time limit, checking every 100 ms.
void waitForDebugger() {
    while (!isDebuggerPresent()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

std::string errorCodeLine(const ErrorCode& error) { return error.toString() + "\n"; }

}  // namespace Brannor::Velk
