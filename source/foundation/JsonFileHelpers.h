#pragma once

#include "ErrorCode.h"

#include <nlohmann/json.hpp>
#include <string>

namespace Brannor::Velk {

// Missing file: ENOENT (2) in the generic category. Unreadable JSON: value 1 of the kit's category
// with the path as message; the details name the position, never the file's text.
ErrorCode loadJsonFromFile(const std::string& path, nlohmann::json& json);

// Parses text; on failure the details name the position only. Never throws.
ErrorCode parseJsonText(const std::string& text, nlohmann::json& json, const std::string& what);

// Pretty-printed (indent 4) with a final line end, creating missing folders; written atomically.
// Text that is not valid UTF-8 is written with replacement characters.
ErrorCode saveJsonToFile(const nlohmann::json& json, const std::string& path);

// Empties the value without changing its type.
void clearJsonValue(nlohmann::json& json);

}  // namespace Brannor::Velk
