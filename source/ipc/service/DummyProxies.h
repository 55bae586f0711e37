/*
 * Provides socketless versions of the three client proxies, so that session handling can run
 * without real endpoints. Their answers are chosen to keep a session alive: one connected peer,
 * not gone, no pending link check. Receive descriptors are -1, as there is nothing to wait for.
 */
#pragma once

#include "ipc/service/ProxyInterfaces.h"

namespace Brannor::Velk {

// Proxies for a session list without real sockets: every operation succeeds and does nothing.

class DummyHollinSideClientIPCProxy final : public HoldsNothing<IHollinSideClientIPCProxy> {
public:
    ErrorCode open() override { return {}; }
    ErrorCode receive() override { return {}; }
    int receiveDescriptor() const override { return -1; }
    void closeEndpoint() override {}
    // A count of 0 would make the peer check treat the session as peerless and end it after the
    // grace time.
    int connectedPeers() const override { return 1; }
};

// Accepts the results meant for a runtime client and drops them while reporting success.
class DummyRuntimeServiceSideClientIPCProxy final : public HoldsNothing<IRuntimeServiceSideClientIPCProxy> {
public:
    ErrorCode sendAtrionContentDownloadResult(const AtrionContentDownloadResult&) override { return {}; }
    ErrorCode sendVersionCheckResult(const VersionCheckResult&) override { return {}; }
    ErrorCode open() override { return {}; }
    ErrorCode receive() override { return {}; }
    int receiveDescriptor() const override { return -1; }
    void closeEndpoint() override {}
    int connectedPeers() const override { return 1; }
    // A true here would make dropGoneRuntimeSessions end the session at the next pass.
    bool isGone() const override { return false; }
};

// Unlike the other two this class is not final, so it can serve as a base that overrides single
// operations.
class DummyHollinSideGuiIPCProxy : public HoldsNothing<IHollinSideGuiClientIPCProxy> {
public:
    ErrorCode updateNotificationState(const NotificationsState&) override { return {}; }
    ErrorCode launchDesktopAppViaProxy(const DesktopAppLaunchOptions&) override { return {}; }
    // Returns success at once without looking at the flag, so a caller can't conclude from the
    // result that an app has connected.
    ErrorCode launchDesktopAppAndWait(const DesktopAppLaunchOptions&, const bool&) override { return {}; }
    ErrorCode logoutResponse(const LogoutResponse&) override { return {}; }
    ErrorCode loginInProgress() override { return {}; }
    ErrorCode loginStatusChanged(const HollinUIState&) override { return {}; }
    ErrorCode internetStatus(bool) override { return {}; }
    ErrorCode retryPendingConsumesResponse() override { return {}; }
    ErrorCode loginPressedResponse(bool) override { return {}; }
    ErrorCode loginPressedResponse() override { return {}; }
    ErrorCode protocolHandlerResponse(bool) override { return {}; }
    ErrorCode connectResponse(const HollinUIState&) override { return {}; }
    ErrorCode open() override { return {}; }
    ErrorCode receive() override { return {}; }
    int receiveDescriptor() const override { return -1; }
    void markPeerGone() override {}
    int connectedPeers() const override { return 1; }
    void maintainLink(std::int64_t) override {}
    // No value means that noteNextChecks sets no deadline for the link.
    std::optional<std::int64_t> nextLinkCheck() const override { return std::nullopt; }
};

}  // namespace Brannor::Velk
