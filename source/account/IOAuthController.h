#pragma once

#include "foundation/ErrorCode.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Brannor::Velk {

// The sign-in controller as the engine and the content service use it: browser sign-in with PKCE,
// background token refresh, validity check and end-session.
class IOAuthController {
public:
    virtual ~IOAuthController() = default;
    virtual ErrorCode startLogin() = 0;
    virtual void refreshTokensAsync(bool force) = 0;
    // Never blocks; collects a finished refresh.
    virtual bool isAsyncTokenRefreshDone() = 0;
    // Waits for a running refresh first.
    virtual bool hasValidAccessToken() = 0;
    virtual ErrorCode requestLogout(const std::string& idTokenHint, const std::string& accessToken) = 0;
    virtual void setAsyncTokenRefreshThreshold(std::uint64_t seconds) = 0;
    virtual void handleRedirectUri(const std::string& redirect) = 0;
    virtual void setLoginCompletedCallback(std::function<void()> callback) = 0;
    virtual void setTokensChangedCallback(std::function<void()> callback) = 0;
};

}  // namespace Brannor::Velk
