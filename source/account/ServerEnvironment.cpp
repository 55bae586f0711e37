/*
 * The OAuth record is filled on first demand from fixed client values, a redirect address and the
 * OpenID configuration, then handed out as copies. One mutex covers both filling and copying, so
 * callers don't see a half-written record.
 */
#include "account/ServerEnvironment.h"

#include "account/ServiceDiscovery.h"

namespace Brannor::Velk {

ErrorCode ServerEnvironment::fillClientServerAccessData(ITransfer& transfer) {
    // Read once, so that both lookups below use the same environment even if the setting changes
    // meanwhile.
    const std::int32_t environment = getEnvironment();
    record_.environment = environment;
    record_.scope = kOAuthScope;
    record_.clientId = kOAuthClientId;

    std::string redirectUri;
    if (auto error = resolveServiceUrl(ServiceKey::VelkRedirectUriAfterLogin, environment, transfer, redirectUri);
        error.failed()) {
        return error;
    }
    record_.redirectUri = redirectUri;

    OpenIdConfiguration configuration;
    if (auto error = fetchOpenIdConfiguration(ServiceKey::OidcIssuer, environment, transfer, configuration);
        error.failed()) {
        return error;
    }
    record_.authorizationEndpoint = configuration.authorizationEndpoint;
    record_.tokenEndpoint = configuration.tokenEndpoint;
    record_.endSessionEndpoint = configuration.endSessionEndpoint;
    record_.revocationEndpoint = configuration.revocationEndpoint;
    // Set last: when a lookup fails earlier, the fields already written stay behind an invalid
    // record and the next call overwrites them.
    record_.valid = true;
    return {};
}

void ServerEnvironment::getClientServerAccessData(ErrorCode& error, ITransfer& transfer, ClientServerAccessData& data) {
    // Held across the fetch: a second caller waits for the first one's answer instead of sending its own.
    std::lock_guard lock(mutex_);
    if (!record_.valid) {
        if (auto fillError = fillClientServerAccessData(transfer); fillError.failed()) {
            // On failure the caller's data is left as it was.
            error = std::move(fillError);
            return;
        }
    }
    data = record_;
    error = ErrorCode();
}

}  // namespace Brannor::Velk
