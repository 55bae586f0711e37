/*
 * Keeps the service's sign-in state in step with the stored tokens and runs sign-in, sign-out and
 * the internet check. The stored tokens decide: storeLoggedInState derives state, name and e-mail
 * from them, copies these to the runtime state and the UI state, and its callers decide what the
 * desktop app is sent. Token changes from the refresh worker arrive as a flag that
 * processTokenChanges acts on later. Reads that must not meet a running refresh first wait for it
 * to end.
 */
#include "Hollin.h"

#include "OAuthSeam.h"
#include "account/IOAuthController.h"
#include "account/ITransfer.h"
#include "account/ServerEnvironment.h"
#include "account/TokenClaims.h"
#include "foundation/MainLoopWakeup.h"
#include "velkservice/IHollinServiceProvider.h"
#include "foundation/VelkErrorCategory.h"
#include "foundation/storage/IStorage.h"
#include "ipc/SleepForMilliseconds.h"

#include <spdlog/spdlog.h>

namespace Brannor::Velk {

// Blocks the calling thread, checking every 10 ms until the refresh is done. It must not be called
// on the refresh worker, which would wait for its own end; that is why onTokensChanged does not
// read the tokens itself.
std::optional<OAuthTokens> Hollin::loadTokensWhenNoRefreshRuns() {
    // The refresh worker is the only other user of the sign-in data: its task is waited for.
    if (IOAuthController* controller = oauth()) {
        while (!controller->isAsyncTokenRefreshDone()) sleepForMilliseconds(10);
    }
    return provider_.getStorage().loadTokens();
}

void Hollin::checkStoredTokens() {
    std::optional<OAuthTokens> tokens = loadTokensWhenNoRefreshRuns();
    if (!tokens) return;
    // Tokens whose refresh token is malformed are removed as a whole, so the next
    // updateLoggedInState finds none and reports the user as signed out.
    if (!isRefreshTokenWellFormed(tokens->refreshToken)) {
        spdlog::warn("1.1 Format refresh token detecting -- resetting");
        provider_.getStorage().clearTokens();
    }
}

// State 1 means that tokens are stored, 0 that there are none. Name and e-mail are compared too,
// so a change of user while the state stays 1 is still noticed.
bool Hollin::storeLoggedInState() {
    const std::optional<OAuthTokens> tokens = loadTokensWhenNoRefreshRuns();
    const std::int32_t state = tokens ? 1 : 0;
    const std::string name = tokens ? tokens->userDisplayName : std::string();
    const std::string email = tokens ? tokens->userEmail : std::string();
    if (state == runtimeState_.loggedInState && name == runtimeState_.userName && email == runtimeState_.userEmail)
        return false;
    if (state == runtimeState_.loggedInState) {
        spdlog::info("Signed-in user changed");
    } else {
        spdlog::info("Logged in state changed: {} -> {}", loggedInStateName(runtimeState_.loggedInState),
                     loggedInStateName(state));
    }
    runtimeState_.loggedInState = state;
    runtimeState_.userName = name;
    runtimeState_.userEmail = email;
    uiState_.onLoggedInStateChanged(state, UserLoginInfo{name, email});
    return true;
}

void Hollin::updateLoggedInState() {
    const std::int32_t previous = runtimeState_.loggedInState;
    if (!storeLoggedInState()) return;
    // Another user, or a new name from a refresh, while signed in is sent like any other change.
    if (runtimeState_.loggedInState != 1 || previous == 1)
        sendToGui([this](IGuiClient& gui) { return gui.loginStatusChanged(uiState_.getUIState()); });
}

ErrorCode Hollin::checkInternetConnection() {
    const bool online = provider_.getTransfer().checkInternetConnection();
    if (online != uiState_.hasInternet()) uiState_.onHasInternetChanged(online);
    const std::int32_t status = online ? 1 : 2;
    if (lastInternetStatusSent_ == status) {
        lastInternetStatusSent_ = 0;
        return {};
    }
    lastInternetStatusSent_ = status;
    return sendToGui([online](IGuiClient& gui) { return gui.internetStatus(online); });
}

ErrorCode Hollin::refreshSignInAndInternetState() {
    // Zero matches neither online (1) nor offline (2), so the next checkInternetConnection sends
    // its result whatever was sent before.
    lastInternetStatusSent_ = 0;
    // A refresh that fails for now keeps the tokens: only tokens that are gone sign the user out.
    // The state itself is left to updateLoggedInState, which must see the change to store and send it.
    if (runtimeState_.loggedInState == 1 && !retrieveAndValidateAccessToken() &&
        !provider_.getStorage().loadTokens()) {
        spdlog::warn("Invalid refresh token detected -- resetting to Initial state to force sign in");
    }
    updateLoggedInState();
    // Only stored, not sent: guiConnected sends the whole UI state right after this method.
    uiState_.onHasInternetChanged(provider_.getTransfer().checkInternetConnection());
    return {};
}

ErrorCode Hollin::startSignIn() {
    // Brings the UI state up to date first, because the test below reads the stored value and not
    // the network.
    checkInternetConnection();
    if (!uiState_.hasInternet()) {
        sendToGui([](IGuiClient& gui) { return gui.loginPressedResponse(); });
        return makeVelkCode(VelkNoInternetForOperation);
    }
    IOAuthController* controller = oauth();
    ErrorCode result = controller ? controller->startLogin() : makeVelkCode(VelkGeneralFailure);
    if (result.failed()) {
        sendToGui([](IGuiClient& gui) { return gui.loginPressedResponse(false); });
        spdlog::error("{}", result.toString());
    }
    browserSignInStarted_ = true;
    return result;
}

ErrorCode Hollin::loginPressed() {
    // A waiting URI is dispatched again in place of a plain sign-in. Its "signin" command calls
    // startSignIn directly and not this method, so the two cannot call each other in a loop.
    if (pendingUri_) {
        spdlog::info("Sign-in triggered with pending protocol handler URI - retrying protocol handler command");
        retryPendingProtocolHandlerUri();
        return {};
    }
    return startSignIn();
}

ErrorCode Hollin::retryPendingConsumes() {
    checkInternetConnection();
    // One of two answers follows: the command of the waiting URI replies for itself, otherwise the
    // app is told that the retry is over.
    if (uiState_.hasInternet() && pendingUri_) {
        spdlog::info("Sign-in triggered with pending protocol handler URI - retrying protocol handler command");
        retryPendingProtocolHandlerUri();
    } else {
        sendToGui([](IGuiClient& gui) { return gui.retryPendingConsumesResponse(); });
    }
    return {};
}

ErrorCode Hollin::logoutPressed(bool /*value*/) {
    spdlog::info("Resetting access token");
    // The order counts: signOut removes the tokens, and updateLoggedInState then finds them gone
    // and stores the change before the response carries the UI state.
    signOut();
    updateLoggedInState();
    saveSettings();
    sendToGui([this](IGuiClient& gui) { return gui.logoutResponse(LogoutResponse{true, uiState_.getUIState()}); });
    return {};
}

void Hollin::signOut() {
    // Logout and revocation need the token values, so both come before the storage is cleared. A
    // failed revocation is logged and does not keep the user signed in locally.
    if (const std::optional<OAuthTokens> tokens = loadTokensWhenNoRefreshRuns()) {
        IOAuthController* controller = oauth();
        if (!tokens->accessToken.empty() && controller) {
            spdlog::info("Initiating logout on the identity provider");
            controller->requestLogout(tokens->idToken, tokens->accessToken);
        }
        if (!tokens->refreshToken.empty()) revokeRefreshToken(tokens->refreshToken);
    }
    provider_.getStorage().clearTokens();
    // loggedInState is left at its old value on purpose of the comparison in storeLoggedInState,
    // which needs to see it differ from the tokens that are now gone.
    runtimeState_.userName.clear();
    runtimeState_.userEmail.clear();
}

void Hollin::revokeRefreshToken(const std::string& refreshToken) {
    const HttpPostResult result =
        revokeSignInToken(provider_.getServerEnvironment(), provider_.getTransfer(), refreshToken);
    if (result.error.failed())
        spdlog::warn("Revoking the NVRT token did not succeed: {}", result.error.toString());
}

void Hollin::onLoginCompleted() {
    // A URI left here would make the next loginPressed repeat its command instead of starting a
    // new sign-in.
    if (pendingUri_) {
        spdlog::info("Clearing pending protocol handler URI after successful login");
        pendingUri_.reset();
    }
    // The result is not needed: the new state is sent below even if nothing differed.
    storeLoggedInState();
    sendToGui([](IGuiClient& gui) { return gui.loginInProgress(); });
    sendToGui([this](IGuiClient& gui) { return gui.loginStatusChanged(uiState_.getUIState()); });
}

void Hollin::onTokensChanged() {
    // The flag first: the pass that the wake-up causes finds it. On the refresh worker the change
    // waits for the refresh to end, and that end raises the wake-up once more.
    tokensChanged_.store(true);
    provider_.getMainLoopWakeup().wake();
}

void Hollin::processTokenChanges() {
    IOAuthController* controller = oauth();
    // The controller's own report is merged into the flag, so it survives the early return below
    // and a later pass can act on it.
    if (controller && controller->takeTokensChanged()) tokensChanged_.store(true);
    if (!tokensChanged_.load()) return;
    // Acted on once the worker that stored the tokens has finished.
    if (controller && !controller->isAsyncTokenRefreshDone()) return;
    // Lowered before the tokens are read. A change that arrives during the read raises it again
    // and gets its own pass; lowering it afterwards could lose that change.
    tokensChanged_.store(false);
    if (provider_.getStorage().loadTokens()) updateLoggedInState();
}

}  // namespace Brannor::Velk
