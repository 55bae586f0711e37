/*
 * Publishes where the identity provider's endpoints are and what they support. Both routes first
 * check that the addressed host belongs to a known environment and answer 404 if not. The
 * discovery document derives its URLs from issuerUrl, so a client that follows them stays on the
 * authority it started with.
 */
#include "Routes.h"

namespace Brannor::Velk::Standin {

std::string issuerUrl(const std::string& authority) { return "https://" + authority + "/oidc"; }

// The OpenID Connect discovery document of each environment's identity provider.
void registerOpenIdRoutes(StandinServer& server) {
    // Route paths are regular expressions, so the dot is escaped to match only a dot.
    server.addRoute("GET", "/oidc/\\.well-known/openid-configuration",
                    [](const httplib::Request& request, httplib::Response& response) {
                        const std::string authority = requestAuthority(request);
                        if (!environmentOfHost(authority)) {
                            answerJson(response, 404, {{"error", "unknown environment"}});
                            return;
                        }
                        const std::string issuer = issuerUrl(authority);
                        // The response type, grants and challenge method listed must agree with
                        // what authorize and token accept; anything else is refused there. A
                        // change on one side needs the same on the other.
                        answerJson(response, 200,
                                   {{"issuer", issuer},
                                    {"authorization_endpoint", issuer + "/authorize"},
                                    {"token_endpoint", issuer + "/token"},
                                    {"userinfo_endpoint", issuer + "/userinfo"},
                                    {"end_session_endpoint", issuer + "/logout"},
                                    {"revocation_endpoint", issuer + "/revoke"},
                                    {"jwks_uri", issuer + "/jwks"},
                                    {"response_types_supported", {"code"}},
                                    {"grant_types_supported", {"authorization_code", "refresh_token"}},
                                    {"code_challenge_methods_supported", {"S256"}},
                                    {"scopes_supported", {"openid", "email", "profile", "client-access-gateway"}},
                                    {"subject_types_supported", {"public"}},
                                    {"id_token_signing_alg_values_supported", {"RS256"}}});
                    });
    // The key set the document names as "jwks_uri". The stand-in's tokens are not verified by
    // the client, so the set holds no keys.
    server.addRoute("GET", "/oidc/jwks", [](const httplib::Request& request, httplib::Response& response) {
        if (!environmentOfHost(requestAuthority(request))) {
            answerJson(response, 404, {{"error", "unknown environment"}});
            return;
        }
        // An empty "keys" array is still a well-formed key set, so a client that fetches it can
        // parse it.
        answerJson(response, 200, {{"keys", nlohmann::json::array()}});
    });
}

}  // namespace Brannor::Velk::Standin
