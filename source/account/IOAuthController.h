#pragma once

#include "foundation/ErrorCode.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Brannor::Velk {

// What the engine is told by the sign-in controller. Not deleted through this interface.
class IOAuthControllerCallbacks {
public:
    // A browser sign-in produced tokens; on the main thread, inside handleRedirectUri.
    virtual void onLoginCompleted() = 0;
    // Tokens were stored. May run on the refresh worker: only signal here (the controller's
    // takeTokensChanged() tells the main thread afterwards) and touch no main-thread state.
    virtual void onTokensChanged() = 0;

protected:
    ~IOAuthControllerCallbacks() = default;
};

// Browser sign-in with PKCE, the code exchange, token refresh and the end-session request.
class IOAuthController {
public:
    virtual ~IOAuthController() = default;

    // Opens the authorization URL of a new sign-in session in the browser.
    virtual ErrorCode startLogin() = 0;
    // Starts a background refresh when none is pending and one is due (or forced).
    virtual void refreshTokensAsync(bool force) = 0;
    // True when no refresh is pending after the call; collects a finished one; never blocks.
    virtual bool isAsyncTokenRefreshDone() = 0;
    // Waits for a pending refresh, then checks (and if needed refreshes) on this thread.
    virtual bool hasValidAccessToken() = 0;
    virtual ErrorCode requestLogout(const std::string& idTokenHint, const std::string& accessToken) = 0;
    virtual void setAsyncTokenRefreshThreshold(std::uint64_t seconds) = 0;
    // The text that carries the redirect's query ("?code=..&state=..").
    virtual void handleRedirectUri(const std::string& redirect) = 0;
    virtual void setLoginCompletedCallback(std::function<void()> callback) = 0;
    virtual void setTokensChangedCallback(std::function<void()> callback) = 0;

    // Whether tokens were stored since the last call (on any thread); the main thread drains it
    // once per loop pass and reloads the sign-in state then.
    virtual bool takeTokensChanged() = 0;
    // Waits for a pending refresh and starts no more; call before the token decoder, the
    // storage or the transfer go away.
    virtual void shutdown() = 0;
};

// Sets both callbacks of the controller to the engine's interface (which must outlive them).
inline void connectCallbacks(IOAuthController& controller, IOAuthControllerCallbacks& callbacks) {
    controller.setLoginCompletedCallback([&callbacks] { callbacks.onLoginCompleted(); });
    controller.setTokensChangedCallback([&callbacks] { callbacks.onTokensChanged(); });
}

}  // namespace Brannor::Velk
