/*
 * Decides when stored tokens need renewing, renews them and ends the sign-in when the provider
 * refuses. A refresh runs either in the caller's thread, through hasValidAccessToken, or as the
 * one background task in refreshTask_; both end in retrieveAndValidateAccessToken. A finished task
 * still occupies refreshTask_ until isAsyncTokenRefreshDone or waitForRefreshTask collects it, and
 * no new one starts before that. Results of the background run reach others through the storage,
 * as its return value and error are dropped.
 */
#include "account/OAuthController.h"

#include "account/TokenClaims.h"
#include "foundation/ScopedDurationLogger.h"
#include "foundation/VelkErrorCategory.h"

#include <spdlog/spdlog.h>

#include <limits>

namespace Brannor::Velk {

// Measures the age of the refresh token by its "iat" claim, not the expiry of the access token.
// Without stored tokens, or with an "iat" that cannot be read, nothing is due.
bool isTokenRefreshDue(IStorage& storage, const ITimestampProvider& clock, std::uint64_t thresholdSeconds) {
    const auto tokens = storage.loadTokens();
    if (!tokens || tokens->refreshToken.empty()) return false;
    const auto issuedAt = readDateClaim(tokens->refreshToken, "iat");
    std::int64_t age = 0;
    // An "iat" so extreme that the subtraction overflows counts as age 0, not as the wrapped
    // number. One in the future just gives a negative age.
    if (issuedAt && __builtin_sub_overflow(clock.now(), *issuedAt, &age)) age = 0;
    const std::uint64_t maxLimit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // The threshold can raise the limit above the minimum age but not lower it. It is capped
    // before the cast, since 2^63 would turn negative and make nearly every token look due.
    const std::int64_t limit = thresholdSeconds > static_cast<std::uint64_t>(kMinTokenRefreshAgeSeconds)
                                   ? static_cast<std::int64_t>(std::min(thresholdSeconds, maxLimit))
                                   : kMinTokenRefreshAgeSeconds;
    return issuedAt && age >= limit;
}

void OAuthController::setAsyncTokenRefreshThreshold(std::uint64_t seconds) { asyncTokenRefreshThresholdSeconds_ = seconds; }

void OAuthController::waitForRefreshTask() {
    if (!refreshTask_.valid()) return;
    try {
        refreshTask_.get();
    } catch (const std::exception& e) {
        spdlog::error("Token refresh ended with an exception: {}", e.what());
    }
    // An empty task means "none running" to the other methods, so this is reached after an
    // exception as well.
    refreshTask_ = {};
}

void OAuthController::refreshTokensAsync(bool force) {
    // Force skips the age check below, but neither a shutdown nor a task that is still to be
    // collected.
    if (shutDown_ || refreshTask_.valid()) return;
    const bool due = isTokenRefreshDue(storage_, timestampProvider_, asyncTokenRefreshThresholdSeconds_);
    if (!due && !force) return;
    try {
        // The loop is woken once the refresh counts as done: the tokens it changed are then acted on.
        refreshTask_ = BackgroundResult<void>::start(wakeup_, [this] {
            try {
                spdlog::info("Attempt to refresh tokens asynchronously");
                ErrorCode error;
                (void)retrieveAndValidateAccessToken(error, true);
            } catch (const std::exception& e) {
                spdlog::error("Token refresh failed: {}", e.what());
            }
        });
    } catch (const std::system_error& e) {
        // The assignment did not happen in this case, so refreshTask_ stays empty and a later call
        // can try again.
        spdlog::error("Token refresh could not be started: {}", e.what());
    }
}

bool OAuthController::isAsyncTokenRefreshDone() {
    if (!refreshTask_.valid()) return true;
    if (!refreshTask_.isReady()) return false;
    // The task is ready here, so collecting it does not block; it also clears the way for the next
    // refresh.
    waitForRefreshTask();
    return true;
}

bool OAuthController::hasValidAccessToken() {
    // Waiting first keeps two refreshes from using the same refresh token side by side. The call
    // below may itself go to the network, so this can block.
    waitForRefreshTask();
    ErrorCode error;
    return retrieveAndValidateAccessToken(error, false).has_value();
}

std::optional<std::string> OAuthController::requestTokensWithRefreshToken(const std::string& refreshToken,
                                                                          ErrorCode& error) {
    ScopedDurationLogger duration("token refresh");
    ErrorCode configurationError;
    ClientServerAccessData configuration;
    configurationSource_.getClientServerAccessData(configurationError, transfer_, configuration);
    const HttpParameterList form = {
        {"grant_type", "refresh_token"},
        {"client_id", configuration.clientId},
        {"refresh_token", refreshToken},
    };
    HttpPostResult result = transfer_.requestHttpPost(configuration.tokenEndpoint, form, {});
    if (result.error.failed()) {
        error = result.error;
        return std::nullopt;
    }
    // A provider in trouble says nothing about the grant, whatever its body reads.
    if (result.httpStatus >= 500) {
        error = makeVelkCode(VelkHttpFailure, std::to_string(result.httpStatus));
        return std::nullopt;
    }
    // Statuses below 500 pass, 400 included: its body may carry the "error" by which
    // processTokenResponse recognises a refusal.
    return std::move(result.body);
}

// Keeps the refused token's expiry under its user ID before the tokens are cleared. This needs
// both tokens, a readable user ID and an "exp" other than 0; the clearing happens regardless.
void OAuthController::signOutAfterRefusedRefresh(const std::string& refreshToken, const std::string& idToken) {
    if (!idToken.empty() && !refreshToken.empty()) {
        const std::int64_t expiry = readDateClaim(refreshToken, "exp").value_or(0);
        const std::string userId = tokenDecoder_.getUserId(idToken).value_or(std::string());
        if (!userId.empty() && expiry != 0) (void)storage_.storeTokenExpiryInfo(TokenExpiryInfo{userId, expiry});
    }
    (void)storage_.clearTokens();
    spdlog::info("Refresh access token failed, login required.");
}

std::optional<OAuthTokens> OAuthController::retrieveAndValidateAccessToken(ErrorCode& error, bool byRefreshTask) {
    // The background task passes true and so does not read refreshTask_, which the starting thread
    // may still be assigning.
    if (!byRefreshTask && refreshTask_.valid()) {
        spdlog::error("Trying to retrieve access token but another async token refresh is still running!");
    }
    spdlog::info("retrieve and validate access token");
    const auto tokens = storage_.loadTokens();
    if (!tokens) {
        spdlog::info("No refresh token in storage, login required.");
        return std::nullopt;
    }
    // At exactly the expiry time the token counts as expired. The marker forces a refresh although
    // the time has not come.
    if (timestampProvider_.now() < tokens->expiryTime && !isMarkerPresent("invalidaccesstoken")) {
        spdlog::info("Access token valid");
        return tokens;
    }
    const std::string refreshToken = tokens->refreshToken;
    const std::string idToken = tokens->idToken;
    // With nothing to renew from, this is handled like a refusal: the sign-in ends without a
    // request.
    if (refreshToken.empty()) {
        error = ErrorCode(VelkAuthorisationFailure, velkErrorCategory());
        signOutAfterRefusedRefresh(refreshToken, idToken);
        return std::nullopt;
    }

    spdlog::info("Requesting access token with refresh token");
    ErrorCode configurationError;
    ClientServerAccessData configuration;
    configurationSource_.getClientServerAccessData(configurationError, transfer_, configuration);
    // Leaves before the refresh token is sent; the stored tokens stay and error is not set here.
    if (!configuration.valid) {
        spdlog::warn("Getting urls for license server failed. Internet connection not working?");
        return std::nullopt;
    }

    // Only the provider's refusal ends the sign-in: a machine that is offline, a provider that
    // is down or an answer garbled on the way keeps it for the next attempt.
    const auto answer = requestTokensWithRefreshToken(refreshToken, error);
    if (answer) {
        // Starting from Unusable means that the sign-in ends only if processTokenResponse
        // explicitly reports a refusal.
        TokenAnswerKind kind = TokenAnswerKind::Unusable;
        if (auto renewed = processTokenResponse(*answer, error, byRefreshTask, &kind)) return renewed;
        if (kind == TokenAnswerKind::Refused) {
            signOutAfterRefusedRefresh(refreshToken, idToken);
            return std::nullopt;
        }
    }
    spdlog::warn("Refresh access token failed for now, the sign-in is kept: {}", error.toString());
    return std::nullopt;
}

}  // namespace Brannor::Velk
