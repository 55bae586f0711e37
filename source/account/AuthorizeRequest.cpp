/*
 * Builds the query and the full URL of an OAuth authorization request from the fields that are
 * set, in a fixed order.
 */
#include "account/OAuthHelpers.h"

namespace Brannor::Velk {

namespace {

void appendParameter(std::string& query, const char* name, const std::string& value, bool withSeparator) {
    // An empty value leaves out the whole parameter, name included.
    if (value.empty()) return;
    query += name;
    query += '=';
    query += value;
    if (withSeparator) query += '&';
}

}  // namespace

std::string buildAuthorizeQuery(const AuthorizationRequest& request) {
    std::string query;
    appendParameter(query, "client_id", request.clientId, true);
    appendParameter(query, "response_type", request.responseType, true);
    appendParameter(query, "state", request.state, true);
    appendParameter(query, "scope", request.scope, true);
    // The challenge and its method go together or not at all: by the PKCE standard a server takes
    // a challenge without a method as "plain".
    if (!request.codeChallenge.empty() && !request.codeChallengeMethod.empty()) {
        appendParameter(query, "code_challenge", request.codeChallenge, true);
        appendParameter(query, "code_challenge_method", request.codeChallengeMethod, true);
    }
    appendParameter(query, "redirect_uri", request.redirectUri, false);
    // With no parameter set the base URL stays unchanged, without a lone "?".
    return query.empty() ? query : "?" + query;
}

std::string buildAuthorizeUrl(const std::string& baseUrl, const AuthorizationRequest& request) {
    return baseUrl + buildAuthorizeQuery(request);
}

}  // namespace Brannor::Velk
