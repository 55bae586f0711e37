#pragma once

#include "foundation/ErrorCode.h"
#include "foundation/process/ILauncher.h"
#include "ipc/HollinUIState.h"
#include "ipc/PayloadRecords.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace Brannor::Velk {

// An endpoint that holds what its peer cannot take at once, in order, until the peer takes it. The
// main loop polls the send descriptor while something is held and flushes every pass.
class IHoldsUnsentMessages {
public:
    // Sends what is held while the peer takes it. A peer whose held messages pass their bounds is
    // taken for gone here, and what it was sent is dropped with one log line.
    virtual void flush() = 0;
    // The descriptor to poll while messages are held; -1 while none is.
    virtual int heldSendDescriptor() const = 0;
    // When the held messages pass the age bound unless the peer takes one; nothing while none is held.
    virtual std::optional<std::chrono::steady_clock::time_point> heldExpiry() const = 0;

protected:
    ~IHoldsUnsentMessages() = default;
};

// A proxy whose endpoint never sends: nothing is ever held.
template <typename Proxy>
class HoldsNothing : public Proxy {
public:
    void flush() override {}
    int heldSendDescriptor() const override { return -1; }
    std::optional<std::chrono::steady_clock::time_point> heldExpiry() const override { return std::nullopt; }
};

// A product client's proxy: owns its session endpoint.
class IHollinSideClientIPCProxy : public IHoldsUnsentMessages {
public:
    virtual ~IHollinSideClientIPCProxy() = default;
    virtual ErrorCode open() = 0;
    // What has arrived, up to a fair share of a pass; does not wait.
    virtual ErrorCode receive() = 0;
    // The session endpoint's descriptor to poll; -1 when there is none.
    virtual int receiveDescriptor() const = 0;
    // Closes the session endpoint now, although handles to the proxy may live on.
    virtual void closeEndpoint() = 0;
    // The client's connections to the session endpoint at this moment; -1 when it is not open.
    virtual int connectedPeers() const = 0;
};

// A runtime client's proxy: owns its session endpoint and sends the content service's results.
class IRuntimeServiceSideClientIPCProxy : public IHoldsUnsentMessages {
public:
    virtual ~IRuntimeServiceSideClientIPCProxy() = default;
    virtual ErrorCode sendAtrionContentDownloadResult(const AtrionContentDownloadResult& result) = 0;
    virtual ErrorCode sendVersionCheckResult(const VersionCheckResult& result) = 0;
    virtual ErrorCode open() = 0;
    virtual ErrorCode receive() = 0;
    virtual int receiveDescriptor() const = 0;
    virtual void closeEndpoint() = 0;
    virtual int connectedPeers() const = 0;
    // True once the client's held results passed their bounds (or a send failed): it does not read
    // or has gone, later results are dropped at once and the session list ends the session.
    virtual bool isGone() const = 0;
};

// The desktop app's proxy: the operations of IGuiClient in its order, then open and receive.
class IHollinSideGuiClientIPCProxy : public IHoldsUnsentMessages {
public:
    virtual ~IHollinSideGuiClientIPCProxy() = default;
    virtual ErrorCode updateNotificationState(const NotificationsState& state) = 0;
    virtual ErrorCode launchDesktopAppViaProxy(const DesktopAppLaunchOptions& options) = 0;
    virtual ErrorCode launchDesktopAppAndWait(const DesktopAppLaunchOptions& options, const bool& connected) = 0;
    virtual ErrorCode logoutResponse(const LogoutResponse& response) = 0;
    virtual ErrorCode loginInProgress() = 0;
    virtual ErrorCode loginStatusChanged(const HollinUIState& state) = 0;
    virtual ErrorCode internetStatus(bool internetConnected) = 0;
    virtual ErrorCode retryPendingConsumesResponse() = 0;
    virtual ErrorCode loginPressedResponse(bool loginPressedSuccess) = 0;
    virtual ErrorCode loginPressedResponse() = 0;
    virtual ErrorCode protocolHandlerResponse(bool success) = 0;
    virtual ErrorCode connectResponse(const HollinUIState& state) = 0;
    virtual ErrorCode open() = 0;
    virtual ErrorCode receive() = 0;
    virtual int receiveDescriptor() const = 0;
    // The app is taken for gone (it stopped answering): pushes stop until its next "connect", and
    // the engine's guiDisconnected runs once.
    virtual void markPeerGone() = 0;
    // The connections to the endpoint at this moment, as nanomsg counts them; -1 when not open.
    virtual int connectedPeers() const = 0;
    // Once per pass, with the monotonic time in nanoseconds: takes a peer for gone whose held
    // messages have had no connection to go to for the grace, and binds the endpoint anew when a
    // connection without a desktop app keeps others out.
    virtual void maintainLink(std::int64_t now) = 0;
    // When maintainLink has work without a message arriving (monotonic nanoseconds); nothing when
    // no such time lies ahead.
    virtual std::optional<std::int64_t> nextLinkCheck() const = 0;
};

}  // namespace Brannor::Velk
