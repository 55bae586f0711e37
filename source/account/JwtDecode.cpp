/*
 * Splits a token at its dots, decodes the first two parts and parses each into a JSON object.
 * Cheap checks of length, part count and alphabet come before the JSON parser, so malformed input
 * is turned away early. The first failing check writes the error text and ends the decoding; on
 * success the error text is left untouched.
 */
#include "account/JwtDecode.h"

#include "account/Base64Url.h"

namespace Brannor::Velk {

namespace {

constexpr int kMaxNesting = 64;

// Turns one decoded part into a JSON object; part is the word put into the error text, "header" or
// "payload".
std::optional<nlohmann::json> parseObject(const std::string& text, const char* part, std::string& error) {
    // Deep nesting is refused while parsing: nothing in a token needs it, and it costs stack later.
    bool tooDeep = false;
    // The parser asks this callback about the elements it meets. Once tooDeep is set the answer
    // stays false, so nothing after that point is kept.
    const nlohmann::json::parser_callback_t limitDepth = [&tooDeep](int depth, nlohmann::json::parse_event_t,
                                                                    nlohmann::json&) {
        if (depth > kMaxNesting) tooDeep = true;
        return !tooDeep;
    };
    nlohmann::json document;
    try {
        // With exceptions switched off, a syntax error comes back as a discarded value, the same
        // state the catch block sets.
        document = nlohmann::json::parse(text, limitDepth, false);
    } catch (...) {
        document = nlohmann::json(nlohmann::json::value_t::discarded);
    }
    // Tested before the other outcomes: refused elements are dropped from the result, which would
    // otherwise be reported as bad JSON or pass as a smaller document.
    if (tooDeep) {
        error = std::string("token ") + part + " is nested too deeply";
        return std::nullopt;
    }
    if (document.is_discarded()) {
        error = std::string("token ") + part + " is not JSON";
        return std::nullopt;
    }
    if (!document.is_object()) {
        error = std::string("token ") + part + " is not a JSON object";
        return std::nullopt;
    }
    return document;
}

bool isSignatureText(std::string_view text) {
    for (const char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_' || c == '=';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::optional<DecodedJwt> decodeJwt(std::string_view token, std::string& error) {
    try {
        if (token.size() > kMaxJwtLength) {
            error = "token is too long";
            return std::nullopt;
        }
        const auto firstDot = token.find('.');
        // For "aa.bb.cc" firstDot is 2 and secondDot 5, so the payload is 2 characters from
        // position 3. A third dot found from position 6 on would reject the token.
        const auto secondDot = firstDot == std::string_view::npos ? firstDot : token.find('.', firstDot + 1);
        if (secondDot == std::string_view::npos || token.find('.', secondDot + 1) != std::string_view::npos) {
            error = "token does not have three parts";
            return std::nullopt;
        }
        const auto headerText = base64UrlDecode(token.substr(0, firstDot));
        if (!headerText || headerText->empty()) {
            error = "token header is not base64url";
            return std::nullopt;
        }
        const auto payloadText = base64UrlDecode(token.substr(firstDot + 1, secondDot - firstDot - 1));
        if (!payloadText || payloadText->empty()) {
            error = "token payload is not base64url";
            return std::nullopt;
        }
        // Only the alphabet is checked; the signature is neither decoded nor compared with
        // anything, and it is not part of the result.
        if (!isSignatureText(token.substr(secondDot + 1))) {
            error = "token signature is not base64url";
            return std::nullopt;
        }
        auto header = parseObject(*headerText, "header", error);
        if (!header) return std::nullopt;
        auto payload = parseObject(*payloadText, "payload", error);
        if (!payload) return std::nullopt;
        return DecodedJwt{std::move(*header), std::move(*payload)};
    } catch (...) {
        error = "token could not be decoded";
        return std::nullopt;
    }
}

}  // namespace Brannor::Velk
