/*
 * Lets code outside the session list hold a client without owning its session. Each handle
 * implements the interface its holder knows and passes calls straight to the shared proxy,
 * returning the proxy's code unchanged. The handles keep no other state and do not test the
 * pointer, so the proxy must not be null where calls are forwarded.
 */
#pragma once

#include "ipc/service/IGuiClient.h"
#include "ipc/service/ProxyInterfaces.h"
#include "runtime/IRuntimeServiceClient.h"
#include "velkservice/IClient.h"

#include <memory>

namespace Brannor::Velk {

// The handles that the engine and the content service hold: each shares its client's proxy, so
// the proxy and its socket live until both the session and the handle are gone.

class HollinSideClientIPCProxyDelegator final : public IClient {
public:
    // Takes its own share of the proxy, so the session may drop its pointer first.
    explicit HollinSideClientIPCProxyDelegator(std::shared_ptr<IHollinSideClientIPCProxy> proxy)
        : proxy_(std::move(proxy)) {}

private:
    // No method uses it: holding the share is all this handle does.
    const std::shared_ptr<IHollinSideClientIPCProxy> proxy_;
};

class RuntimeServiceSideClientIPCProxyDelegator final : public BrannorRuntime::IRuntimeServiceClient {
public:
    explicit RuntimeServiceSideClientIPCProxyDelegator(std::shared_ptr<IRuntimeServiceSideClientIPCProxy> proxy)
        : proxy_(std::move(proxy)) {}

    // A handle can outlast its session. The proxy then has its endpoint closed and answers with a
    // failure, so the call stays valid but sends nothing.
    ErrorCode onAtrionContentDownloadResult(const AtrionContentDownloadResult& result) override {
        return proxy_->sendAtrionContentDownloadResult(result);
    }
    ErrorCode onVersionCheckResult(const VersionCheckResult& result) override {
        return proxy_->sendVersionCheckResult(result);
    }

private:
    const std::shared_ptr<IRuntimeServiceSideClientIPCProxy> proxy_;
};

class HollinSideGuiClientIPCProxyDelegator final : public IGuiClient {
public:
    explicit HollinSideGuiClientIPCProxyDelegator(std::shared_ptr<IHollinSideGuiClientIPCProxy> proxy)
        : proxy_(std::move(proxy)) {}

    ErrorCode updateNotificationState(const NotificationsState& state) override {
        return proxy_->updateNotificationState(state);
    }
    ErrorCode launchDesktopAppViaProxy(const DesktopAppLaunchOptions& options) override {
        return proxy_->launchDesktopAppViaProxy(options);
    }
    // connected stays a reference all the way, so the proxy sees the caller's own variable,
    // including changes made during the call; a copy would freeze its value.
    ErrorCode launchDesktopAppAndWait(const DesktopAppLaunchOptions& options, const bool& connected) override {
        return proxy_->launchDesktopAppAndWait(options, connected);
    }
    ErrorCode logoutResponse(const LogoutResponse& response) override { return proxy_->logoutResponse(response); }
    ErrorCode loginInProgress() override { return proxy_->loginInProgress(); }
    ErrorCode loginStatusChanged(const HollinUIState& state) override { return proxy_->loginStatusChanged(state); }
    ErrorCode internetStatus(bool internetConnected) override { return proxy_->internetStatus(internetConnected); }
    ErrorCode retryPendingConsumesResponse() override { return proxy_->retryPendingConsumesResponse(); }
    ErrorCode loginPressedResponse(bool loginPressedSuccess) override {
        return proxy_->loginPressedResponse(loginPressedSuccess);
    }
    // A separate overload from the one with a result: it reaches the proxy's version without an
    // argument, so neither true nor false is implied.
    ErrorCode loginPressedResponse() override { return proxy_->loginPressedResponse(); }
    ErrorCode protocolHandlerResponse(bool success) override { return proxy_->protocolHandlerResponse(success); }
    ErrorCode connectResponse(const HollinUIState& state) override { return proxy_->connectResponse(state); }

private:
    // The pointer is const, so a handle stays with one proxy for life; the last owner to go
    // destroys it.
    const std::shared_ptr<IHollinSideGuiClientIPCProxy> proxy_;
};

}  // namespace Brannor::Velk
