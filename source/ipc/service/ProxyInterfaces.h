#pragma once

#include "foundation/ErrorCode.h"
#include "foundation/process/ILauncher.h"
#include "ipc/HollinUIState.h"
#include "ipc/PayloadRecords.h"

namespace Brannor::Velk {

// A product client's proxy: owns its session endpoint.
class IHollinSideClientIPCProxy {
public:
    virtual ~IHollinSideClientIPCProxy() = default;
    virtual ErrorCode open() = 0;
    // At most one message; does not wait.
    virtual ErrorCode receive() = 0;
    // The session endpoint's descriptor to poll; -1 when there is none.
    virtual int receiveDescriptor() const = 0;
    // Closes the session endpoint now, although handles to the proxy may live on.
    virtual void closeEndpoint() = 0;
    // The client's connections to the session endpoint at this moment; -1 when it is not open.
    virtual int connectedPeers() const = 0;
};

// A runtime client's proxy: owns its session endpoint and sends the content service's results.
class IRuntimeServiceSideClientIPCProxy {
public:
    virtual ~IRuntimeServiceSideClientIPCProxy() = default;
    virtual ErrorCode sendAtrionContentDownloadResult(const AtrionContentDownloadResult& result) = 0;
    virtual ErrorCode sendVersionCheckResult(const VersionCheckResult& result) = 0;
    virtual ErrorCode open() = 0;
    virtual ErrorCode receive() = 0;
    virtual int receiveDescriptor() const = 0;
    virtual void closeEndpoint() = 0;
    virtual int connectedPeers() const = 0;
    // True after a result could not be delivered: the client has gone, later results are dropped
    // at once and the session list ends the session.
    virtual bool isGone() const = 0;
};

// The desktop app's proxy: the operations of IGuiClient in its order, then open and receive.
class IHollinSideGuiClientIPCProxy {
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
};

}  // namespace Brannor::Velk
