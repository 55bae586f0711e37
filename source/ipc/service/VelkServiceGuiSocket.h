#pragma once

#include "foundation/ErrorCode.h"
#include "ipc/HollinUIState.h"
#include "ipc/IIPCSocketMessageHandler.h"
#include "ipc/IPCSocket.h"
#include "ipc/PayloadRecords.h"
#include "ipc/FailureRunLog.h"
#include "velkservice/IHollinGuiClientService.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Brannor::Velk {

class HollinSideMiddleware;

// How long the connected app, or held messages, may have no connection before their peer is taken
// for gone.
inline constexpr std::int64_t kDesktopAppPeerlessGraceSeconds = 3;
// While no app is connected, or the connected one has lost its connection, the endpoint is
// looked at this long after its last message, then at twice the interval up to the longest one.
// nanomsg may count a connection that died while it was set up, and turn every later peer away:
// a connection that has said nothing for the limit is taken for such a one, and a new socket binds
// the address.
inline constexpr std::chrono::milliseconds kSilentLinkFirstLook{250};
inline constexpr std::chrono::milliseconds kSilentLinkLongestLook{2000};
inline constexpr std::chrono::milliseconds kSilentLinkLimit{1000};
// How many sockets bindAnew leaves behind at most; past that the oldest is closed.
inline constexpr std::size_t kMaxLeftBehindSockets = 8;

// The service's end of the desktop-app link on "velk.gui.service": turns the app's messages into
// engine calls and the engine's pushes into messages. Sends never wait: what the app does not
// take at once is held, in order, until it takes it. The app counts as connected from its readable
// "connect" until its "disconnect", until its held messages pass their bounds, until a look has
// found no connection for the grace, or until the session list takes it for gone; each of these
// but the "disconnect" also binds the endpoint anew.
class VelkServiceGuiSocket final : public IIPCSocketMessageHandler {
public:
    VelkServiceGuiSocket(HollinSideMiddleware& sessions, IHollinGuiClientService& engine);
    ~VelkServiceGuiSocket() override;
    VelkServiceGuiSocket(const VelkServiceGuiSocket&) = delete;
    VelkServiceGuiSocket& operator=(const VelkServiceGuiSocket&) = delete;

    ErrorCode open();
    // What has arrived, up to the share of a session; does not wait.
    ErrorCode receive();
    int receiveDescriptor() const { return socket_->receiveDescriptor(); }
    int connectedPeers() const { return socket_->currentConnections(); }
    ErrorCode handleMessage(const IPCMessageData& message) override;

    // Held messages: see IHoldsUnsentMessages.
    void flush();
    int heldSendDescriptor() const { return socket_->heldSendDescriptor(); }
    std::optional<std::chrono::steady_clock::time_point> heldExpiry() const { return socket_->unsentExpiry(); }
    // See IHollinSideGuiClientIPCProxy.
    void maintainLink(std::int64_t now);
    std::optional<std::int64_t> nextLinkCheck() const;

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
    // The app has gone (its "disconnect"): pushes stop, the engine is told, the idle exit may be
    // armed.
    void onGuiGone();
    // The app stopped answering: what it was sent is dropped, it has gone, the endpoint is bound
    // anew.
    void takeSilentAppForGone();

private:
    // Silent: the session list took the app for gone (it stopped answering).
    enum class GoneReason { DoesNotTake, NoConnection, Silent };

    ErrorCode handleConnect(const IPCMessageData& message);
    ErrorCode handleFlushRetryQueue(const IPCMessageData& message);

    template <typename Record>
    ErrorCode push(const char* messageType, const char* logLine, const Record& record);
    ErrorCode pushWithoutPayload(const char* messageType, const char* logLine);
    // A failed send or flush takes the peer for gone; a failure of the socket itself (not the
    // bounds) also goes to the failure log.
    ErrorCode afterSend(ErrorCode result);
    // Drops what the peer was sent (one line), tells the engine when the app was connected, and
    // binds the endpoint anew: a connection nanomsg still counts cannot keep the next app out.
    void takePeerForGone(GoneReason reason);
    // A new socket takes the address; the old one is left behind with its connections. The
    // callers drop what it holds first.
    void bindAnew();
    // Closes the sockets left behind whose peers have gone, and the oldest ones past the limit.
    void closeLeftBehind();
    void bindAgain(std::int64_t now);
    std::unique_ptr<IPCSocket> makeSocket();
    bool isWatchingForDeadConnection() const;
    // The session list, or null once it has been destroyed.
    HollinSideMiddleware* sessions() const;

    IHollinGuiClientService& engine_;
    HollinSideMiddleware& sessions_;
    std::weak_ptr<void> sessionsAlive_;
    std::unique_ptr<IPCSocket> socket_;
    // Sockets left behind by bindAnew, oldest first (see there).
    std::vector<std::unique_ptr<IPCSocket>> leftBehind_;
    std::optional<GuiConnectRequest> peerVersions_;
    FailureRunLog sendFailures_{{"Problem sending IPC message to the desktop app: ", "failed sends",
                                 "Sending IPC messages to the desktop app works again"}};
    bool bound_ = false;
    // Of maintainLink, in monotonic nanoseconds.
    bool heard_ = false;  // a message since the last look
    std::optional<std::int64_t> lastLook_;
    std::int64_t lastHeard_ = 0;
    std::optional<std::int64_t> connectedSince_;  // a connection counted at every look since
    std::optional<std::int64_t> peerlessSince_;
    // While a bind has failed: when to try again, and the pause after the next failure.
    std::optional<std::int64_t> bindRetryAt_;
    std::chrono::milliseconds bindRetryDelay_ = kSilentLinkFirstLook;
};

}  // namespace Brannor::Velk
