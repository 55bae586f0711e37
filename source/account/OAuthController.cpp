/*
 * Carries a browser sign-in from the authorization URL to stored tokens. Starting a login creates
 * a session with a random state and a PKCE pair and keeps it; the redirect later names that state,
 * which takes the session out again and supplies the verifier for the code exchange. Token answers
 * from the exchange and from the background refresh pass through the same processing step, which
 * stores them and then announces the change. Because the refresh may run on a worker, the change
 * flag is atomic, callbacks are copied under a mutex, and destruction waits for the worker.
 */
#include "account/OAuthController.h"

#include "account/OAuthHelpers.h"
#include "foundation/IPlatformSupport.h"
#include "foundation/LogText.h"
#include "foundation/VelkErrorCategory.h"

#include <spdlog/spdlog.h>

namespace Brannor::Velk {

namespace {

constexpr std::int32_t kStateLength = 16;

}  // namespace

// Keeps references and owns none of these objects, so they must outlive the controller and any
// refresh it still has running.
OAuthController::OAuthController(IStorage& storage, ITransfer& transfer, ICryptoProvider& cryptoProvider,
                                 ILauncher& launcher, ITimestampProvider& timestampProvider, IJWTValidate& tokenDecoder,
                                 IClientServerAccessData& configurationSource, IMainLoopWakeup* wakeup)
    : storage_(storage),
      transfer_(transfer),
      cryptoProvider_(cryptoProvider),
      launcher_(launcher),
      timestampProvider_(timestampProvider),
      tokenDecoder_(tokenDecoder),
      configurationSource_(configurationSource),
      wakeup_(wakeup) {}

// The refresh works on this object's members, so they must not be destroyed before it has ended.
OAuthController::~OAuthController() { waitForRefreshTask(); }

void OAuthController::shutdown() {
    // Set before the wait, so that no new refresh can follow the one being waited for.
    shutDown_ = true;
    waitForRefreshTask();
}

void OAuthController::setLoginCompletedCallback(std::function<void()> callback) {
    std::lock_guard lock(callbackMutex_);
    loginCompletedCallback_ = std::move(callback);
}

void OAuthController::setTokensChangedCallback(std::function<void()> callback) {
    std::lock_guard lock(callbackMutex_);
    tokensChangedCallback_ = std::move(callback);
}

// Reads and clears in one atomic step, so a change stored in between is not lost. Several changes
// before one call merge into a single true.
bool OAuthController::takeTokensChanged() { return tokensChanged_.exchange(false); }

void OAuthController::notifyTokensChanged() {
    // Raised before the callback runs: the callback may signal the main thread, which must then
    // find the flag set.
    tokensChanged_.store(true);
    std::function<void()> callback;
    {
        std::lock_guard lock(callbackMutex_);
        // Copied under the lock and called after its release, so a callback that sets a callback
        // itself does not block on callbackMutex_.
        callback = tokensChangedCallback_;
    }
    if (callback) callback();
}

// A marker is a file in the single-user storage location; its existence alone counts and its
// content is not read.
bool OAuthController::isMarkerPresent(const std::string& name) {
    return getPlatformSupport().exists(storage_.getAppFilePath(name, StorageLocation::singleUser));
}

ErrorCode OAuthController::createSession(OAuthSession& session) {
    session.state = generateRandomString(kStateLength);
    // A result of the wrong length counts as a failed generator. The state is what ties a redirect
    // to its session, so a short or empty one must not be used.
    if (session.state.size() != static_cast<std::size_t>(kStateLength)) {
        return makeVelkCode(VelkGeneralFailure, "no random state for the sign-in");
    }
    ErrorCode error;
    PkcePair pkce = createPkcePair(cryptoProvider_, error);
    if (error.failed()) return error;
    session.codeVerifier = std::move(pkce.codeVerifier);
    session.codeChallenge = std::move(pkce.codeChallenge);
    session.codeChallengeMethod = std::move(pkce.codeChallengeMethod);
    return {};
}

ErrorCode OAuthController::buildLoginUrl(OAuthSession& session, std::string& url) {
    ErrorCode error;
    ClientServerAccessData configuration;
    configurationSource_.getClientServerAccessData(error, transfer_, configuration);
    if (error.failed()) return error;
    // The session keeps the configuration its URL was built from. The exchange then uses the same
    // client id and redirect URI, which the provider compares with those of the authorization
    // request.
    session.configuration = configuration;

    AuthorizationRequest request;
    request.clientId = configuration.clientId;
    request.responseType = "code";
    request.state = session.state;
    request.scope = configuration.scope;
    request.redirectUri = configuration.redirectUri;
    request.codeChallenge = session.codeChallenge;
    request.codeChallengeMethod = session.codeChallengeMethod;
    url = buildAuthorizeUrl(configuration.authorizationEndpoint, request);
    return {};
}

ErrorCode OAuthController::startLogin() {
    spdlog::info("Starting asynchronous OAuth login");
    // Without a state or a PKCE pair the sign-in does not start: no browser, no session kept.
    OAuthSession session;
    if (ErrorCode error = createSession(session); error.failed()) return error;
    std::string url;
    // A session whose URL was never built carries a state nobody saw: it is not kept.
    if (ErrorCode error = buildLoginUrl(session, url); error.failed()) return error;
    // Stored before the browser opens, because the redirect may arrive at any moment after that.
    sessions_.add(session, timestampProvider_.now());
    // The URL carries the state and the code challenge, neither of which is a secret.
    // The query carries the session's state and challenge: only the address goes into the log.
    spdlog::info("Opening login URL {}", textForLog(url.substr(0, url.find('?'))));
    // Success means only that the browser was asked to open the page; the sign-in itself ends in
    // handleRedirectUri.
    return launcher_.openUrl(url);
}

void OAuthController::handleRedirectUri(const std::string& redirect) {
    // The text carries the authorization code: never logged.
    spdlog::info("Received URI redirect");
    pendingRedirectUri_ = redirect;
    std::function<void()> loginCompleted;
    {
        std::lock_guard lock(callbackMutex_);
        loginCompleted = loginCompletedCallback_;
    }
    // Without a callback no code is exchanged here and the redirect stays pending.
    if (!loginCompleted) return;
    ErrorCode error;
    if (exchangeCodeFromRedirect(error)) loginCompleted();
}

// The returned optional decides success. A redirect that is empty, has no code or matches no
// session gives nothing and leaves error as it was; error is set only by a failed request or an
// unusable answer.
std::optional<OAuthTokens> OAuthController::exchangeCodeFromRedirect(ErrorCode& error) {
    if (!pendingRedirectUri_ || pendingRedirectUri_->empty()) {
        pendingRedirectUri_.reset();
        spdlog::error("Empty OAuth response");
        return std::nullopt;
    }
    const RedirectParameters parameters = parseRedirectParameters(*pendingRedirectUri_);
    // Cleared before any request goes out, so one redirect leads to one exchange at most, even
    // when that exchange fails.
    pendingRedirectUri_.reset();

    // The state is spent whatever the redirect says: an error redirect ends its sign-in too.
    std::optional<OAuthSession> session = sessions_.take(parameters.state, timestampProvider_.now());
    if (parameters.code.empty()) {
        spdlog::error("Error parsing token from redirect URL");
        return std::nullopt;
    }
    if (!session) {
        spdlog::error("Can't find matching OAuth session data");
        return std::nullopt;
    }
    return requestTokensWithCode(*session, parameters.code, error);
}

std::optional<OAuthTokens> OAuthController::requestTokensWithCode(const OAuthSession& session, const std::string& code,
                                                                  ErrorCode& error) {
    // The verifier leaves the process here for the first time; the login URL carried only the
    // challenge made from it. That lets the provider tie the code to this session.
    const HttpParameterList form = {
        {"grant_type", "authorization_code"},
        {"client_id", session.configuration.clientId},
        {"code_verifier", session.codeVerifier},
        {"redirect_uri", session.configuration.redirectUri},
        {"code", code},
    };
    HttpPostResult result = transfer_.requestHttpPost(session.configuration.tokenEndpoint, form, {});
    // Covers failures of the transfer only. An answer with an HTTP error status passes on and is
    // judged by its content in processTokenResponse.
    if (result.error.failed()) {
        error = result.error;
        spdlog::error("Error requesting access token from auth code {}", error.toString());
        return std::nullopt;
    }
    return processTokenResponse(result.body, error, false);
}

std::optional<OAuthTokens> OAuthController::processTokenResponse(const std::string& answer, ErrorCode& error,
                                                                 bool byRefreshTask, TokenAnswerKind* kind) {
    // Waiting keeps a running refresh from storing its tokens across this answer. The refresh task
    // passes true to skip this, since it would otherwise wait for its own end.
    if (!byRefreshTask && refreshTask_.valid()) {
        spdlog::error("Trying to acquire access token but another async token refresh is still running!");
        waitForRefreshTask();
    }
    const std::int64_t now = timestampProvider_.now();
    TokenAnswer parsed = parseTokenResponse(answer, now, tokenDecoder_);
    // The marker stands for a refresh token the provider no longer accepts.
    if (parsed.tokens && isMarkerPresent("invalidrefreshtoken")) parsed = {TokenAnswerKind::Refused, std::nullopt};
    // Written for success and failure alike, so a caller that passes kind can tell apart answers
    // that all end in the same general error.
    if (kind) *kind = parsed.kind;

    if (parsed.tokens) {
        spdlog::info("Access token received");
        (void)storage_.storeTokens(*parsed.tokens);
        (void)storage_.clearTokenExpiryInfo();
        // Comes after the storage calls, because the main thread reloads the sign-in state once it
        // sees the change.
        notifyTokensChanged();
        return parsed.tokens;
    }
    spdlog::error("Error extracting access token from JWT, t={}", now);
    error.value = VelkGeneralFailure;
    error.category = &velkErrorCategory();
    return std::nullopt;
}

}  // namespace Brannor::Velk
