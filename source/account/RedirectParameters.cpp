#include "account/OAuthHelpers.h"

namespace Brannor::Velk {

namespace {

bool isKeyCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '+' ||
           c == '%';
}

std::string valueOf(const QueryParameterMap& parameters, const char* key) {
    const auto found = parameters.find(key);
    return found == parameters.end() ? std::string() : found->second;
}

}  // namespace

// A linear scan with the matches of a regular-expression search for "([\w+%]+)=([^&]*)": the text
// comes from outside, and a backtracking regex engine recurses per character of a long value.
QueryParameterMap parseQueryParameters(std::string_view text) {
    QueryParameterMap parameters;
    std::size_t searchFrom = 0;
    while (searchFrom < text.size()) {
        // The leftmost match belongs to the first "=" that has a key character right before it.
        std::size_t equals = text.find('=', searchFrom);
        while (equals != std::string_view::npos && (equals == searchFrom || !isKeyCharacter(text[equals - 1]))) {
            equals = text.find('=', equals + 1);
        }
        if (equals == std::string_view::npos) break;
        std::size_t keyStart = equals;
        while (keyStart > searchFrom && isKeyCharacter(text[keyStart - 1])) --keyStart;
        std::size_t valueEnd = text.find('&', equals + 1);
        if (valueEnd == std::string_view::npos) valueEnd = text.size();
        parameters[std::string(text.substr(keyStart, equals - keyStart))] =
            std::string(text.substr(equals + 1, valueEnd - equals - 1));
        searchFrom = valueEnd;
    }
    return parameters;
}

RedirectParameters parseRedirectParameters(std::string_view text) {
    const QueryParameterMap parameters = parseQueryParameters(text);
    RedirectParameters redirect;
    redirect.state = valueOf(parameters, "state");
    redirect.code = valueOf(parameters, "code");
    redirect.error = valueOf(parameters, "error");
    redirect.errorDescription = valueOf(parameters, "error_description");
    redirect.apiToken = valueOf(parameters, "api_token");
    return redirect;
}

}  // namespace Brannor::Velk
