/*
 * Loads and saves JSON documents as whole files. Loading empties the target, reads the text under
 * a size bound and parses it, and the target gets new content only when the parse succeeds. Saving
 * renders the value in memory and checks its size before the file is touched, so a refused
 * document costs nothing on disk.
 */
#include "JsonFileHelpers.h"

#include "FileHelpers.h"
#include "IPlatformSupport.h"
#include "JsonParsing.h"
#include "VelkErrorCategory.h"

#include <cerrno>
#include <new>

namespace Brannor::Velk {

void clearJsonValue(nlohmann::json& json) {
    switch (json.type()) {
        case nlohmann::json::value_t::number_integer: json = 0; break;
        // The unsigned zero matters: a plain 0 would turn the value into number_integer.
        case nlohmann::json::value_t::number_unsigned: json = 0u; break;
        case nlohmann::json::value_t::number_float: json = 0.0; break;
        case nlohmann::json::value_t::boolean: json = false; break;
        case nlohmann::json::value_t::null:
        case nlohmann::json::value_t::discarded: break;
        // Strings, arrays, objects and binary values: clear() empties them and keeps the type.
        default: json.clear(); break;
    }
}

ErrorCode parseJsonText(const std::string& text, nlohmann::json& json, const std::string& what) {
    // With firstValue, a file holding {"a":1} followed by other text still loads as {"a":1}.
    JsonParseResult parsed = parseJsonLimited(text, JsonParseScope::firstValue);
    if (parsed.value) {
        // Assigned on success only; after a failed parse the caller's value is as it was before
        // the call.
        json = std::move(*parsed.value);
        return {};
    }
    // The library's own message quotes the text it stopped at; files like the token file hold
    // secrets, so only the position is kept.
    if (parsed.syntaxError) {
        return makeVelkCode(VelkGeneralFailure, what, "JSON parse error at byte " + std::to_string(parsed.byte));
    }
    return makeVelkCode(VelkGeneralFailure, what, "JSON could not be read: " + parsed.reason);
}

ErrorCode loadJsonFromFile(const std::string& path, nlohmann::json& json, std::size_t maxSize) {
    // Done before the first check, so a missing or unreadable file leaves an emptied value and not
    // the previous content.
    clearJsonValue(json);
    if (!getPlatformSupport().exists(path)) return errnoError(ENOENT);
    std::string text;
    if (const ErrorCode read = readTextFile(path, text, maxSize); read.failed()) {
        return makeVelkCode(VelkGeneralFailure, path, "JSON could not be read: " + read.message);
    }
    try {
        return parseJsonText(text, json, path);
    } catch (const std::bad_alloc&) {
        return makeVelkCode(VelkGeneralFailure, path, "JSON could not be read: not enough memory");
    }
}

ErrorCode saveJsonToFile(const nlohmann::json& json, const std::string& path) {
    IPlatformSupport& platform = getPlatformSupport();
    const std::string folder = platform.getParentPath(path);
    // A bare file name has an empty parent, which neither exists nor can be created: the path
    // needs a folder part.
    if (!platform.exists(folder)) {
        if (ErrorCode error = platform.createDirectories(folder); error.failed()) return error;
    }
    std::string text;
    try {
        text = json.dump(4, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    } catch (const std::exception& e) {
        return makeVelkError(e, path, "Writing JSON");
    }
    if (ErrorCode tooLarge = checkDocumentSize(text.size(), path); tooLarge.failed()) return tooLarge;
    return writeStringToFile(text, path);
}

ErrorCode checkDocumentSize(std::size_t bytes, const std::string& path) {
    // The bound is inclusive, and saveJsonToFile counts the final line end in it.
    if (bytes <= kMaxDocumentFileSize) return {};
    return errnoError(EFBIG, "JSON text is larger than " + std::to_string(kMaxDocumentFileSize) + " bytes", path);
}

}  // namespace Brannor::Velk
