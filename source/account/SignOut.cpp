/*
 * Tells the provider that a sign-in is over, by ending the session or by revoking the refresh
 * token. Both functions get the provider's configuration first, send one request to an endpoint
 * from it and wait for the answer; neither touches stored tokens.
 */
#include "account/OAuthController.h"
#include "account/TokenRevocation.h"

#include "foundation/VelkErrorCategory.h"

#include <spdlog/spdlog.h>

namespace Brannor::Velk {

ErrorCode OAuthController::requestLogout(const std::string& idTokenHint, const std::string& accessToken) {
    ErrorCode configurationError;
    ClientServerAccessData configuration;
    configurationSource_.getClientServerAccessData(configurationError, transfer_, configuration);
    // Whatever kept the configuration from being valid, the caller sees VelkHttpFailure and no
    // logout request goes out; the source's own error is not passed on.
    if (!configuration.valid) return ErrorCode(VelkHttpFailure, velkErrorCategory());

    spdlog::info("Logout using cURL");
    auto pending = transfer_.requestHttpGetAsync(configuration.endSessionEndpoint, {{"id_token_hint", idTokenHint}},
                                                 {{"Authorization", "Bearer " + accessToken}});
    return pending.get().error;
}

HttpPostResult revokeToken(IClientServerAccessData& configurationSource, ITransfer& transfer,
                           const std::string& refreshToken) {
    ErrorCode error;
    ClientServerAccessData configuration;
    configurationSource.getClientServerAccessData(error, transfer, configuration);
    if (error.failed()) return HttpPostResult{error, {}};
    return transfer.requestHttpPost(configuration.revocationEndpoint,
                                    {{"token", refreshToken}, {"client_id", configuration.clientId}}, {});
}

}  // namespace Brannor::Velk
