#pragma once

#include "foundation/ErrorCode.h"
#include "ipc/HollinUIState.h"
#include "ipc/IIPCSocketMessageHandler.h"
#include "ipc/IPCSocket.h"
#include "ipc/PayloadRecords.h"
#include "velkservice/IHollinGuiClientService.h"

#include <memory>
#include <optional>

namespace Brannor::Velk {

class HollinSideMiddleware;

// The service's end of the desktop-app link on "velk.gui.service": turns the app's messages into
// engine calls and the engine's pushes into messages. The app counts as connected from its
// readable "connect" until its "disconnect" or a message that cannot be delivered at once (a push,
// an answer or "pingRsp": sends never wait).
class VelkServiceGuiSocket final : public IIPCSocketMessageHandler {
public:
    VelkServiceGuiSocket(HollinSideMiddleware& sessions, IHollinGuiClientService& engine);

    ErrorCode open();
    // At most one message; does not wait.
    ErrorCode receive();
    int receiveDescriptor() const { return socket_.receiveDescriptor(); }
    ErrorCode handleMessage(const IPCMessageData& message) override;

    ErrorCode updateNotificationState(const NotificationsState& state);
    ErrorCode logoutResponse(const LogoutResponse& response);
    ErrorCode loginInProgress();
    ErrorCode loginStatusChanged(const HollinUIState& state);
    ErrorCode internetStatus(bool internetConnected);
    ErrorCode retryPendingConsumesResponse();
    ErrorCode loginPressedResponse(bool loginPressedSuccess);
    ErrorCode loginPressedResponse();
    ErrorCode protocolHandlerResponse(bool success);
    ErrorCode connectResponse(const HollinUIState& state);

    // The app's version from its "connect", else {0, 1}.
    ProtocolVersion peerProtocolVersion() const;
    bool isPeerConnected() const { return peerVersions_.has_value(); }
    // The app has gone (its "disconnect", a failed send, or silence): pushes stop, the engine is
    // told, the idle exit may be armed.
    void onGuiGone();

private:
    ErrorCode handleConnect(const IPCMessageData& message);
    ErrorCode handleFlushRetryQueue(const IPCMessageData& message);

    template <typename Record>
    ErrorCode push(const char* messageType, const char* logLine, const Record& record);
    ErrorCode pushWithoutPayload(const char* messageType, const char* logLine);
    ErrorCode afterSend(const char* messageType, ErrorCode result);
    // The session list, or null once it has been destroyed.
    HollinSideMiddleware* sessions() const;

    IHollinGuiClientService& engine_;
    HollinSideMiddleware& sessions_;
    std::weak_ptr<void> sessionsAlive_;
    IPCSocket socket_;
    std::optional<GuiConnectRequest> peerVersions_;
};

}  // namespace Brannor::Velk
