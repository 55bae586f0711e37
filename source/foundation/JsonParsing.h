#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Brannor::Velk {

// Copying, writing or comparing a value recurses once per level of nesting: a document nested
// deeper than this is refused wherever outside text is parsed (files, messages).
inline constexpr int kJsonNestingLimit = 256;

// Whether arrays and objects nest deeper than limit anywhere in the text (brackets inside strings
// do not count).
bool jsonNestsDeeperThan(std::string_view text, int limit);

enum class JsonParseScope {
    wholeText,   // strict: nothing but white space may follow the value
    firstValue,  // text after the first complete value is not read
};

struct JsonParseResult {
    std::optional<nlohmann::json> value;
    // On failure, why: never any of the parsed text (files and messages hold secrets).
    std::string reason;
    bool syntaxError = false;
    std::size_t byte = 0;  // where a syntax error was found
    bool tooDeep = false;
};

// Parses without comments. Never throws: syntax errors, nesting beyond maxDepth and a lack of
// memory all come back as a reason.
JsonParseResult parseJsonLimited(const std::string& text, JsonParseScope scope,
                                 int maxDepth = kJsonNestingLimit);

}  // namespace Brannor::Velk
