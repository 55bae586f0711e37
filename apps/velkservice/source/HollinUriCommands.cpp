/*
 * Maps redirect URIs to sign-in actions and remembers the URI being handled in pendingUri_. The
 * URI is stored before its command runs, so that command can clear it or leave it for a retry from
 * loginPressed or retryPendingConsumes.
 */
#include "Hollin.h"

#include "account/IOAuthController.h"
#include "ipc/service/UriForLog.h"

#include <spdlog/spdlog.h>

namespace Brannor::Velk {

void Hollin::registerUriCommands() {
    uriCommands_.addCommand("signin", [this](const UriSegments&) {
        bool success = true;
        // A user who is already signed in gets success without a new sign-in. After a failed start
        // the URI stays pending, so it can be tried again once there is internet.
        if (runtimeState_.loggedInState != 1) success = !startSignIn().failed();
        sendToGui([success](IGuiClient& gui) { return gui.protocolHandlerResponse(success); });
    });
    uriCommands_.addCommand("signout", [this](const UriSegments&) {
        const bool success = !logoutPressed(true).failed();
        if (success) pendingUri_.reset();
        sendToGui([success](IGuiClient& gui) { return gui.protocolHandlerResponse(success); });
    });
    uriCommands_.addCommand("login", [this](const UriSegments& segments) {
        // Hands over the last segment, so the command needs at least one.
        if (IOAuthController* controller = oauth()) controller->handleRedirectUri(segments.back());
        browserSignInStarted_ = false;
        pendingUri_.reset();
        sendToGui([](IGuiClient& gui) { return gui.protocolHandlerResponse(true); });
    });
}

void Hollin::handleProtocolHandlerUri(const std::string& uri) {
    spdlog::info("handle Protocol Handler URI ({})", uriForLog(uri));
    pendingUri_ = uri;
    if (uriCommands_.dispatch(uri)) return;
    spdlog::warn("No protocol handler found for URI: {}", uriForLog(uri));
    sendToGui([](IGuiClient& gui) { return gui.protocolHandlerResponse(false); });
    pendingUri_.reset();
}

void Hollin::retryPendingProtocolHandlerUri() {
    if (!pendingUri_) return;
    // A copy is needed because a command may reset pendingUri_ while dispatch is still using the
    // text.
    const std::string uri = *pendingUri_;
    spdlog::info("Retrying pending protocol handler URI: {}", uriForLog(uri));
    if (!uriCommands_.dispatch(uri)) {
        spdlog::warn("Failed to retry protocol handler URI: {}", uriForLog(uri));
        pendingUri_.reset();
    }
}

}  // namespace Brannor::Velk
