/*
 * Follows the desktop app from launch to disconnect and decides how state reaches it: by message
 * while it is connected, or by a launch with options when it is not. A launch sets a pending mark
 * with its start time; a connect, a failed start or 30 seconds without a connect ends it. Messages
 * and launches go through sendToGui, which does nothing and reports success until setGuiClient has
 * supplied a real client.
 */
#include "Hollin.h"

#include "foundation/ITimestampProvider.h"
#include "foundation/LogText.h"
#include "ipc/service/LoopDeadlines.h"

#include <spdlog/spdlog.h>

namespace Brannor::Velk {

DesktopAppLaunchOptions Hollin::launchOptions() const {
    DesktopAppLaunchOptions options;
    options.fromService = true;
    options.qmlDebug = diagnosticSettings_.enableQMLDebuggerQOR;
    options.qmlDebugBlock = diagnosticSettings_.waitForQMLDebuggerQOR;
    return options;
}

ErrorCode Hollin::setGuiClient(std::shared_ptr<IGuiClient> guiClient, bool isDummy) {
    guiClient_ = std::move(guiClient);
    guiClientIsDummy_ = isDummy;
    return {};
}

// The connected mark is set first, because refreshShutdownRequest then updates the running app
// instead of launching one. An open shutdown request takes the place of the sign-in and internet
// check, whose failure is logged but does not stop the connect: the whole UI state goes out either
// way.
ErrorCode Hollin::guiConnected() {
    spdlog::info("GUI connected");
    runtimeState_.isGuiConnected = true;
    launchPending_ = false;
    if (updateRequestPending_) {
        refreshShutdownRequest();
    } else if (ErrorCode result = refreshSignInAndInternetState(); result.failed()) {
        spdlog::error("{}", result.toString());
    }
    sendToGui([this](IGuiClient& gui) { return gui.connectResponse(uiState_.getUIState()); });
    return {};
}

ErrorCode Hollin::guiDisconnected() {
    runtimeState_.isGuiConnected = false;
    uiState_.resetNotifications();
    // A request that still has products or a loaded module to wait for ends with the app. One that
    // waited just for the app itself to close stays open, and advanceShutdownRequest can complete
    // it.
    if (shutdownRequestDependsOnDesktopApp()) cancelShutdownForInstallation();
    spdlog::info("GUI disconnected");
    return {};
}

ErrorCode Hollin::launchDesktopApp() {
    spdlog::info("Launching QOR");
    launchPending_ = true;
    launchedAt_ = provider_.getTimestampProvider().now();
    const ErrorCode started =
        sendToGui([this](IGuiClient& gui) { return gui.launchDesktopAppViaProxy(launchOptions()); });
    // Only a connect clears a pending launch; a start that failed never brings one.
    if (started.failed()) {
        spdlog::error("Failed to launch QOR: {}", started.toString());
        launchPending_ = false;
    }
    return {};
}

void Hollin::endOverdueLaunch() {
    // With a launch at 100, a check at 129 still waits and one at 130 ends the wait.
    if (!launchPending_ || provider_.getTimestampProvider().now() - launchedAt_ < kDesktopAppLaunchWaitSeconds) return;
    spdlog::warn("The launched desktop app has not connected within {}s: no longer waiting for it",
                 kDesktopAppLaunchWaitSeconds);
    launchPending_ = false;
}

// Uses the same limit as endOverdueLaunch: launched at 100 and asked at 112, it notes 18 seconds.
void Hollin::noteNextChecks(LoopDeadlines& deadlines) const {
    if (launchPending_)
        deadlines.exitIn(launchedAt_ + kDesktopAppLaunchWaitSeconds - provider_.getTimestampProvider().now());
}

ErrorCode Hollin::pushUiStateOrLaunchDesktopApp(const NotificationsState& notifications) {
    if (runtimeState_.isGuiConnected) {
        // The minimum-version page names the product that asked, and only the whole UI state
        // carries that name: the notifications alone would leave the page without it.
        if (notifications.showMinimumVersionWarning) {
            // A copy is changed, so the stored notifications stay as they are.
            HollinUIState state = uiState_.getUIState();
            state.notificationsState = notifications;
            return sendToGui([&](IGuiClient& gui) { return gui.connectResponse(state); });
        }
        return sendToGui([&](IGuiClient& gui) { return gui.updateNotificationState(notifications); });
    }
    // Without a warning or error there is no reason to start the app. It gets the stored UI state
    // when it connects.
    if (!notifications.nointernetwarning && !notifications.showMinimumVersionWarning &&
        !notifications.shutdownWarning && !notifications.genericErrorMessage)
        return {};

    DesktopAppLaunchOptions options = launchOptions();
    options.noInternet = notifications.nointernetwarning;
    options.minVersionWarning = notifications.showMinimumVersionWarning;
    options.shutdownRequest = notifications.shutdownWarning;
    // The log names just the first warning that applies, while the options carry all three flags.
    if (notifications.nointernetwarning) {
        spdlog::info("Launching QOR to show no internet error");
    } else if (notifications.showMinimumVersionWarning) {
        spdlog::info("Launching QOR to show minimum version warning");
    } else if (notifications.shutdownWarning) {
        spdlog::info("Launching QOR to show shutdown request for");
        for (const std::string& process : notifications.shutdownMessage.processes) {
            spdlog::info("  {}", textForLog(process));
        }
    }
    return sendToGui([&](IGuiClient& gui) {
        return gui.launchDesktopAppAndWait(options, runtimeState_.isGuiConnected);
    });
}

// Clears one flag and keeps the others; an unknown kind leaves the notifications unchanged.
ErrorCode Hollin::dismissWarning(std::int32_t kind) {
    NotificationsState notifications = uiState_.getNotificationsState();
    if (kind == 0) {
        spdlog::info("Dismissed shutdown warning");
        notifications.shutdownWarning = false;
    } else if (kind == 1) {
        spdlog::info("Dismissed minimum version warning");
        notifications.showMinimumVersionWarning = false;
    } else if (kind == 2) {
        spdlog::info("Dismissed no internet warning");
        notifications.nointernetwarning = false;
    }
    uiState_.setNotificationsState(notifications);
    return {};
}

}  // namespace Brannor::Velk
