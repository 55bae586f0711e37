/*
 * Decides how a request identifies itself, reading storage anew on each call and keeping nothing
 * in between, so a request that had to wait simply calls again with AlreadyWaited.
 */
#include "runtime/AuthorizationHeaders.h"

#include "foundation/ITimestampProvider.h"
#include "foundation/storage/IStorage.h"

#include <spdlog/spdlog.h>

#include <string>

namespace BrannorRuntime {

using namespace Brannor::Velk;

std::optional<HttpParameterList> buildAuthorizationHeaders(IStorage& storage, ITimestampProvider& clock,
                                                           ITokenRefresher& refresher, TokenRefreshUse use) {
    if (const std::optional<OAuthTokens> tokens = storage.loadTokens()) {
        // A token past its expiry time is refused by the servers just like a missing one.
        const bool usable = !tokens->accessToken.empty() && clock.now() < tokens->expiryTime;
        // Both times come in the same unit, and the limit itself counts as expired: with an
        // expiryTime of 1000 the token works at 999 but not at 1000.
        if (usable) {
            spdlog::info("Access token is valid");
            return HttpParameterList{{"Authorization", "Bearer " + tokens->accessToken}};
        }
        // The empty optional tells the caller to hold the request back, unlike the empty list at
        // the end, which lets it go out without headers.
        if (use == TokenRefreshUse::MayTrigger) {
            spdlog::info("Access token is invalid/expired, triggering async token refresh");
            refresher.refreshTokensAsync(true);
            return std::nullopt;
        }
        spdlog::info("Access token still invalid/expired after token refresh, sending request without it");
    }
    // Also reached when no tokens are stored; that case starts no refresh, even with MayTrigger.
    if (const std::optional<TokenExpiryInfo> expired = storage.loadTokenExpiryInfo()) {
        spdlog::info("No access token available, but expired refresh token info present");
        return HttpParameterList{{"Brannor-ID", expired->userID}, {"Brannor-Exp", std::to_string(expired->expiryTime)}};
    }
    spdlog::info("No authentication information available");
    return HttpParameterList{};
}

}  // namespace BrannorRuntime
