/*
 * Parses JSON text behind a nesting check. A scan over the raw text counts open brackets first,
 * and only a text within the limit goes to the library. Library exceptions end here and become a
 * result with no value and a reason.
 */
#include "JsonParsing.h"

#include <cstring>
#include <exception>
#include <new>
#include <sstream>

namespace Brannor::Velk {

namespace {

// The parser's reason without the "last read" excerpt, which repeats the text.
std::string parseFailureReason(const char* what) {
    std::string_view reason(what);
    // For example "invalid literal; last read: 'abc'" becomes "invalid literal"; a message without
    // the marker is kept whole.
    if (const auto cut = reason.find("; last read:"); cut != std::string_view::npos) reason = reason.substr(0, cut);
    return std::string(reason);
}

}  // namespace

bool jsonNestsDeeperThan(std::string_view text, int limit) {
    // Strings are skipped with memchr: most bytes of a document are inside strings.
    const char* p = text.data();
    const char* const end = p + text.size();
    int depth = 0;
    while (p < end) {
        const char c = *p++;
        if (c == '"') {
            for (;;) {
                const auto* quote = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
                if (!quote) return false;  // unterminated: the parser reports it
                std::size_t backslashes = 0;
                for (const char* b = quote; b > p && b[-1] == '\\'; --b) ++backslashes;
                p = quote + 1;
                if (backslashes % 2 == 0) break;
            }
        } else if (c == '[' || c == '{') {
            // With limit 2, "[[],[]]" passes, as depth falls back to 1 between the inner arrays,
            // while "[[[" returns at its third bracket.
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            // A stray closer can take depth below zero; the parser stops at it or before it, so
            // the count behind it does not matter.
            --depth;
        }
    }
    return false;
}

JsonParseResult parseJsonLimited(const std::string& text, JsonParseScope scope, int maxDepth) {
    JsonParseResult result;
    try {
        // The scan covers the whole text, so with firstValue deep nesting behind the first value
        // is refused too.
        if (jsonNestsDeeperThan(text, maxDepth)) {
            result.tooDeep = true;
            result.reason = "nesting deeper than " + std::to_string(maxDepth) + " levels";
            return result;
        }
        if (scope == JsonParseScope::wholeText) {
            result.value = nlohmann::json::parse(text, nullptr, true, false);
        } else {
            // The stream operator stops after one value, where parse() would report the text
            // behind it as an error.
            std::istringstream in(text);
            nlohmann::json value;
            in >> value;
            result.value = std::move(value);
        }
    } catch (const nlohmann::json::parse_error& e) {
        result.value.reset();
        result.syntaxError = true;
        result.byte = e.byte;
        result.reason = parseFailureReason(e.what());
    } catch (const std::bad_alloc&) {
        result.value.reset();
        result.reason = "not enough memory";
    } catch (const std::exception& e) {
        result.value.reset();
        result.reason = parseFailureReason(e.what());
    }
    return result;
}

}  // namespace Brannor::Velk
