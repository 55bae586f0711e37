/*
 * Joins the two directions of the desktop link: the overrides take what the service reports, and
 * the void methods below them start requests to it. It shares ownership of the service object but
 * merely refers to the callback, so the callback has to outlive it. The service proxy holds its
 * GUI client by shared pointer in turn, a cycle that lasts until the proxy is closed.
 */
#pragma once

#include "IGuiClientCallback.h"
#include "foundation/process/ILauncher.h"
#include "ipc/service/IGuiClient.h"
#include "velkservice/IHollinGuiClientService.h"

#include <functional>
#include <memory>
#include <optional>

namespace Brannor::Velk {

// The desktop app's end of IGuiClient: keeps the service's last UI state and hands every message
// on to the mediator; also the mediator's way to make requests of the service.
class GuiClient final : public IGuiClient {
public:
    using LauncherFactory = std::function<std::unique_ptr<ILauncher>()>;

    GuiClient(std::shared_ptr<IHollinGuiClientService> service, IGuiClientCallback& callback,
              LauncherFactory launcherFactory = {});
    virtual ~GuiClient();

    ErrorCode updateNotificationState(const NotificationsState& state) override;
    ErrorCode launchDesktopAppViaProxy(const DesktopAppLaunchOptions& options) override;
    ErrorCode launchDesktopAppAndWait(const DesktopAppLaunchOptions& options, const bool& connected) override;
    ErrorCode logoutResponse(const LogoutResponse& response) override;
    ErrorCode loginInProgress() override;
    ErrorCode loginStatusChanged(const HollinUIState& state) override;
    ErrorCode internetStatus(bool connected) override;
    ErrorCode retryPendingConsumesResponse() override;
    ErrorCode loginPressedResponse(bool success) override;
    // The overload without a flag is not a success: it stands for a click at which the service
    // found no internet connection.
    ErrorCode loginPressedResponse() override;
    ErrorCode protocolHandlerResponse(bool success) override;
    ErrorCode connectResponse(const HollinUIState& state) override;

    void login();
    void logout(bool value);
    void disconnect();
    void cancelInstallation();
    void dismissWarning(std::int32_t kind);
    void resetNotifications();
    void retryPendingConsumes();
    void openAccountPage(std::int32_t environment);
    void openAccountCreationPage();

    // Empty as long as no state has been stored; the reference follows later updates, so copy the
    // value to keep a snapshot.
    const std::optional<HollinUIState>& cachedState() const { return cached_; }

private:
    void openUrl(const std::string& url);

    IGuiClientCallback& callback_;
    std::optional<HollinUIState> cached_;
    std::shared_ptr<IHollinGuiClientService> service_;
    LauncherFactory launcherFactory_;
};

}  // namespace Brannor::Velk
