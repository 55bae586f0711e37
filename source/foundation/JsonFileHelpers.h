#pragma once

#include "ErrorCode.h"
#include "FileHelpers.h"

#include <nlohmann/json.hpp>
#include <string>

namespace Brannor::Velk {

// Missing file: ENOENT (2) in the generic category. Unreadable JSON, a file larger than maxSize or
// nested deeper than kJsonNestingLimit: value 1 of the kit's category with the path as message;
// the details name the position or the reason, never the file's text. Never throws.
ErrorCode loadJsonFromFile(const std::string& path, nlohmann::json& json,
                           std::size_t maxSize = kMaxDocumentFileSize);

// Parses the first value of the text; on failure the details name the position or the reason
// only. Never throws.
ErrorCode parseJsonText(const std::string& text, nlohmann::json& json, const std::string& what);

// Pretty-printed (indent 4) with a final line end, creating missing folders; written atomically.
// A text larger than kMaxDocumentFileSize is refused (EFBIG) and the file left as it was.
// Text that is not valid UTF-8 is written with replacement characters.
ErrorCode saveJsonToFile(const nlohmann::json& json, const std::string& path);

// EFBIG when a document text of this many bytes is larger than its readers take
// (kMaxDocumentFileSize): such a file is not written, as it would replace a readable one.
ErrorCode checkDocumentSize(std::size_t bytes, const std::string& path);

// Empties the value without changing its type.
void clearJsonValue(nlohmann::json& json);

}  // namespace Brannor::Velk
