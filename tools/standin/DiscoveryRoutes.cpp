/*
 * Answers a client's lookup of a service key with the URL to use, as an object with "href". The
 * host is checked before the key, and an unknown one of either gives a 404 with its own error
 * text. The table's paths are put behind the authority of the request, so that the client comes
 * back to the host and port it asked.
 */
#include "Routes.h"

#include <map>

namespace Brannor::Velk::Standin {

namespace {

// The URL of each service key, pointing back at the stand-in on the authority the client used.
// Placeholders in braces are filled in by the client.
std::optional<std::string> serviceUrl(const std::string& key, const std::string& authority) {
    const std::string base = "https://" + authority;
    static const std::map<std::string, std::string> paths = {
        {"qor-redirect-provider", "/redirect-provider"},
        {"velk-atrion-content",
         "/content/{company}/{app}/{derivate}/{version}/{language}.json?license={license}&uuid={uuid}&lastUpdate={lastUpdate}"},
        {"velk-atrion-asset-base-url", "/assets/"},
        {"velk-client-version-check", "/versioncheck/{platform}/{guid}?installedVersion={installedVersion}"},
    };
    // These two keys are not in the table: issuerUrl builds the issuer, and the login redirect is
    // a constant that does not depend on the authority.
    if (key == "oidc-issuer") return issuerUrl(authority);
    if (key == "velk-redirect-uri-after-login") return std::string(kLoginRedirectUri);
    const auto found = paths.find(key);
    if (found == paths.end()) return std::nullopt;
    return base + found->second;
}

}  // namespace

void registerDiscoveryRoutes(StandinServer& server) {
    server.addRoute("GET", "/rest/([^/]+)", [](const httplib::Request& request, httplib::Response& response) {
        const std::string authority = requestAuthority(request);
        if (!environmentOfHost(authority)) {
            answerJson(response, 404, {{"error", "unknown environment"}});
            return;
        }
        const auto url = serviceUrl(request.matches[1].str(), authority);
        if (!url) {
            answerJson(response, 404, {{"error", "unknown service key"}});
            return;
        }
        answerJson(response, 200, {{"href", *url}});
    });
}

}  // namespace Brannor::Velk::Standin
