#pragma once

#include "ErrorCode.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace Brannor::Velk {

struct DiagnosticSettings {
    bool waitForDebuggerHOLN = false;
    bool waitForDebuggerQOR = false;
    bool enableQMLDebuggerQOR = false;
    bool waitForQMLDebuggerQOR = false;
    std::int32_t clientAndGUITimeoutMinutes = 2;
};

// Throws the JSON library's type error on a wrongly typed member; callers guard it
// (parseDiagnosticSettings does).
std::optional<DiagnosticSettings> readDiagnosticSettings(const nlohmann::json& json);
std::optional<nlohmann::json> writeDiagnosticSettings(const DiagnosticSettings& settings);

// The guarded read of the file's text: not JSON, or any type error, gives nothing at all.
std::optional<DiagnosticSettings> parseDiagnosticSettings(const std::string& text);

void waitForDebugger();
bool isDebuggerPresent();

// The error's text and one line feed.
std::string errorCodeLine(const ErrorCode& error);

}  // namespace Brannor::Velk
