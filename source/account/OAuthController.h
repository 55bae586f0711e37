#pragma once

#include "account/IClientServerAccessData.h"
#include "account/IJWTValidate.h"
#include "account/IOAuthController.h"
#include "account/ITransfer.h"
#include "account/OAuthSessions.h"
#include "account/TokenResponse.h"
#include "foundation/BackgroundResult.h"
#include "foundation/IMainLoopWakeup.h"
#include "foundation/ITimestampProvider.h"
#include "foundation/crypto/ICryptoProvider.h"
#include "foundation/process/ILauncher.h"
#include "foundation/storage/IStorage.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace Brannor::Velk {

inline constexpr std::uint64_t kDefaultTokenRefreshThresholdSeconds = 86400;
// An unforced refresh is never due before the refresh token is this old.
inline constexpr std::int64_t kMinTokenRefreshAgeSeconds = 300;

// Whether the refresh token in storage is old enough for an unforced refresh.
bool isTokenRefreshDue(IStorage& storage, const ITimestampProvider& clock, std::uint64_t thresholdSeconds);

// The sign-in controller. All collaborators are borrowed and must outlive it (or at least its
// shutdown(), for those the refresh worker uses). Main-thread operations apart from the worker:
// the refresh worker touches only the storage, the transfer, the configuration source, the token
// decoder, the clock, the tokens-changed signal and the wake-up (raised once a refresh has ended).
class OAuthController final : public IOAuthController {
public:
    OAuthController(IStorage& storage, ITransfer& transfer, ICryptoProvider& cryptoProvider, ILauncher& launcher,
                    ITimestampProvider& timestampProvider, IJWTValidate& tokenDecoder,
                    IClientServerAccessData& configurationSource, IMainLoopWakeup* wakeup = nullptr);
    ~OAuthController() override;
    OAuthController(const OAuthController&) = delete;
    OAuthController& operator=(const OAuthController&) = delete;

    ErrorCode startLogin() override;
    void refreshTokensAsync(bool force) override;
    bool isAsyncTokenRefreshDone() override;
    bool hasValidAccessToken() override;
    ErrorCode requestLogout(const std::string& idTokenHint, const std::string& accessToken) override;
    void setAsyncTokenRefreshThreshold(std::uint64_t seconds) override;
    void handleRedirectUri(const std::string& redirect) override;
    void setLoginCompletedCallback(std::function<void()> callback) override;
    void setTokensChangedCallback(std::function<void()> callback) override;
    bool takeTokensChanged() override;
    void shutdown() override;

    // Stores the tokens of an answer (waiting first for a pending refresh unless called by it).
    std::optional<OAuthTokens> processTokenResponse(const std::string& answer, ErrorCode& error, bool byRefreshTask,
                                                    TokenAnswerKind* kind = nullptr);
    std::optional<OAuthTokens> retrieveAndValidateAccessToken(ErrorCode& error, bool byRefreshTask);

    std::size_t openSessionCount() const { return sessions_.size(); }
    std::uint64_t asyncTokenRefreshThreshold() const { return asyncTokenRefreshThresholdSeconds_; }

private:
    ErrorCode createSession(OAuthSession& session);
    ErrorCode buildLoginUrl(OAuthSession& session, std::string& url);
    std::optional<OAuthTokens> exchangeCodeFromRedirect(ErrorCode& error);
    std::optional<OAuthTokens> requestTokensWithCode(const OAuthSession& session, const std::string& code,
                                                     ErrorCode& error);
    // The answer of the token endpoint, or nothing with error set; a 5xx counts as no answer.
    std::optional<std::string> requestTokensWithRefreshToken(const std::string& refreshToken, ErrorCode& error);
    void signOutAfterRefusedRefresh(const std::string& refreshToken, const std::string& idToken);
    bool isMarkerPresent(const std::string& name);
    void waitForRefreshTask();
    void notifyTokensChanged();

    IStorage& storage_;
    ITransfer& transfer_;
    ICryptoProvider& cryptoProvider_;
    ILauncher& launcher_;
    ITimestampProvider& timestampProvider_;
    IJWTValidate& tokenDecoder_;
    IClientServerAccessData& configurationSource_;
    IMainLoopWakeup* wakeup_;

    std::mutex callbackMutex_;  // the worker reads the tokens-changed callback
    std::function<void()> loginCompletedCallback_;
    std::function<void()> tokensChangedCallback_;

    OAuthSessions sessions_;
    std::optional<std::string> pendingRedirectUri_;
    BackgroundResult<void> refreshTask_;
    std::uint64_t asyncTokenRefreshThresholdSeconds_ = kDefaultTokenRefreshThresholdSeconds;
    std::atomic<bool> tokensChanged_{false};
    bool shutDown_ = false;
};

}  // namespace Brannor::Velk
