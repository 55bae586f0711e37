#include "ipc/service/VelkServiceGuiSocket.h"

#include "foundation/LogText.h"
#include "foundation/VelkErrorCategory.h"
#include "ipc/IPCAddress.h"
#include "ipc/service/HollinSideMiddleware.h"
#include "ipc/service/SendPayloadMessage.h"
#include "ipc/service/ServiceEndpoint.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace Brannor::Velk {
namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

std::int64_t nanoseconds(std::chrono::milliseconds duration) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
}

}  // namespace

VelkServiceGuiSocket::VelkServiceGuiSocket(HollinSideMiddleware& sessions, IHollinGuiClientService& engine)
    : engine_(engine),
      sessions_(sessions),
      sessionsAlive_(sessions.lifeToken()),
      socket_(makeSocket()) {}

VelkServiceGuiSocket::~VelkServiceGuiSocket() {
    // Nothing waits to reach the peers of those left behind.
    for (const std::unique_ptr<IPCSocket>& socket : leftBehind_) socket->closeNow();
}

std::unique_ptr<IPCSocket> VelkServiceGuiSocket::makeSocket() {
    auto socket = std::make_unique<IPCSocket>(this, guiServiceAddress(), IPCEndpointType::PairBind, kServiceSendFlags);
    socket->holdUnsentMessages();
    return socket;
}

HollinSideMiddleware* VelkServiceGuiSocket::sessions() const {
    return sessionsAlive_.expired() ? nullptr : &sessions_;
}

ErrorCode VelkServiceGuiSocket::open() {
    ErrorCode result = openServiceEndpoint(*socket_);
    bound_ = !result.failed();
    return result;
}

ErrorCode VelkServiceGuiSocket::receive() { return socket_->receiveWaiting(kMaxPeerMessagesPerPass); }

ProtocolVersion VelkServiceGuiSocket::peerProtocolVersion() const {
    return peerVersions_ ? peerVersions_->protocolVersion : ProtocolVersion{0, 1};
}

ErrorCode VelkServiceGuiSocket::handleMessage(const IPCMessageData& message) {
    heard_ = true;
    const std::string& type = message.messageType;
    if (type == "ping") {
        spdlog::info("ping received: from {}, sending response", textForLog(message.IPCSocketAddress));
        if (HollinSideMiddleware* list = sessions()) list->markGuiAlive();
        // A failed answer is reported by the failure log and the bounds: a line for every ping of
        // a peer that does not read would fill the log.
        if (bound_) afterSend(socket_->send("pingRsp", "", nullptr));
        return {};
    }
    if (type == "connect") return handleConnect(message);
    if (type == "disconnect") {
        spdlog::info("Gui disconnect received");
        onGuiGone();
        return {};
    }
    if (type == "loginPressed") {
        spdlog::info("loginPressed message received");
        engine_.loginPressed();
        return {};
    }
    if (type == "logoutPressed") {
        spdlog::info("logoutPressed message received");
        engine_.logoutPressed(true);
        return {};
    }
    if (type == "retryPendingConsumes") {
        spdlog::info("retryPendingConsumes message received");
        engine_.retryPendingConsumes();
        return {};
    }
    if (type == "flushRetryQueue") return handleFlushRetryQueue(message);
    if (type == "shutdownForInstallationDone") {
        spdlog::info("shutdownForInstallationDone message received");
        return {};
    }
    if (type == "shutdownForInstallationCancelled") {
        spdlog::info("shutdownForInstallationCancelled message received");
        engine_.cancelShutdownForInstallation();
        return {};
    }
    spdlog::warn("Unknown message type {}", textForLog(type));
    return {};
}

ErrorCode VelkServiceGuiSocket::handleConnect(const IPCMessageData& message) {
    spdlog::info("GUI connected, sending UI State data");
    peerVersions_ = fromJson<GuiConnectRequest>(message.payload, peerProtocolVersion());
    if (!peerVersions_) return makeVelkCode(VelkIpcFailure);
    peerlessSince_.reset();
    connectedSince_.reset();
    // What is still held was meant for an earlier peer: an app has its ping answered before it
    // connects, and the state it needs comes with the answer to this "connect".
    const OutboundQueue::Dropped stale = socket_->dropUnsent();
    if (stale.messages > 0) spdlog::info("Desktop-app endpoint: {} of an earlier peer dropped", stale.held());
    if (HollinSideMiddleware* list = sessions()) list->onGuiConnected();
    engine_.guiConnected();
    return {};
}

ErrorCode VelkServiceGuiSocket::handleFlushRetryQueue(const IPCMessageData& message) {
    spdlog::info("flushRetryQueue message received");
    std::optional<IntValueMessage> kind = fromJson<IntValueMessage>(message.payload, peerProtocolVersion());
    if (!kind) return makeVelkCode(VelkIpcFailure);
    engine_.dismissWarning(kind->value);
    return {};
}

void VelkServiceGuiSocket::onGuiGone() {
    peerVersions_.reset();
    engine_.guiDisconnected();
    if (HollinSideMiddleware* list = sessions()) list->armIdleExit();
}

void VelkServiceGuiSocket::takeSilentAppForGone() { takePeerForGone(GoneReason::Silent); }

void VelkServiceGuiSocket::takePeerForGone(GoneReason reason) {
    const OutboundQueue::Dropped dropped = socket_->dropUnsent();
    peerlessSince_.reset();
    if (reason == GoneReason::Silent) {
        // The engine took the app for connected: it is told, whatever the socket has seen.
        if (dropped.messages > 0) spdlog::warn("Desktop app taken for gone: {} dropped", dropped.held());
        onGuiGone();
    } else if (!peerVersions_) {
        // A peer that never connected as an app (it pinged only) is nobody the engine knows.
        if (dropped.messages > 0)
            spdlog::info("Desktop-app endpoint: {} for a peer that did not connect dropped", dropped.held());
    } else if (reason == GoneReason::DoesNotTake) {
        spdlog::warn("Desktop app does not take its messages: taken for gone, {} dropped", dropped.held());
        onGuiGone();
    } else {
        spdlog::warn("Desktop app has had no connection for {}s: taken for gone, {} dropped",
                     kDesktopAppPeerlessGraceSeconds, dropped.held());
        onGuiGone();
    }
    bindAnew();
}

void VelkServiceGuiSocket::bindAnew() {
    // The old socket stays open, reached by nobody new once its file is gone, and a new one binds
    // the address: a peer that is still there but does not read stays on the old one, where it
    // cannot take the place of the next app.
    leftBehind_.push_back(std::move(socket_));
    socket_ = makeSocket();
    leftBehind_.back()->removeSocketFile();
    bound_ = false;
    bindAgain(lastLook_.value_or(0));
    closeLeftBehind();
}

void VelkServiceGuiSocket::closeLeftBehind() {
    // A connection nanomsg still counts may be a dead one that never ends: such sockets go once
    // the limit is reached, oldest first.
    std::size_t excess = leftBehind_.size() > kMaxLeftBehindSockets ? leftBehind_.size() - kMaxLeftBehindSockets : 0;
    std::erase_if(leftBehind_, [&excess](const std::unique_ptr<IPCSocket>& socket) {
        const bool oldest = excess > 0;
        if (oldest) --excess;
        if (!oldest && socket->currentConnections() > 0) return false;
        // Closing deletes the file at the address, which is the current socket's now.
        return !socket->closeKeepingAddressFile().failed();
    });
}

void VelkServiceGuiSocket::bindAgain(std::int64_t now) {
    const ErrorCode result = socket_->receiveDescriptor() >= 0 ? socket_->rebind() : openServiceEndpoint(*socket_);
    if (result.failed()) {
        // Logged by the socket layer; tried again at longer intervals.
        bindRetryAt_ = now + nanoseconds(bindRetryDelay_);
        bindRetryDelay_ = std::min(2 * bindRetryDelay_, kSilentLinkLongestLook);
        return;
    }
    bound_ = true;
    bindRetryAt_.reset();
    bindRetryDelay_ = kSilentLinkFirstLook;
    lastHeard_ = now;  // silence counts from the new endpoint on
    connectedSince_.reset();
}

ErrorCode VelkServiceGuiSocket::afterSend(ErrorCode result) {
    if (!result.failed()) {
        sendFailures_.succeeded();
        return result;
    }
    // A record that cannot be written says nothing about the app.
    if (result.category == &velkErrorCategory()) return result;
    // Past the bounds the drop says it all in its own line.
    if (!isPastHeldBounds(result))
        sendFailures_.failed("Problem sending IPC message to the desktop app: " + result.toString());
    takePeerForGone(GoneReason::DoesNotTake);
    return result;
}

void VelkServiceGuiSocket::flush() {
    if (socket_->hasUnsent()) afterSend(socket_->flush());
}

void VelkServiceGuiSocket::maintainLink(std::int64_t now) {
    if (!lastLook_) lastHeard_ = now;  // the endpoint's start counts as heard
    lastLook_ = now;
    if (!leftBehind_.empty()) closeLeftBehind();
    if (!bound_) {
        if (!bindRetryAt_ || now >= *bindRetryAt_) bindAgain(now);
        return;
    }
    const int peers = socket_->currentConnections();
    // While the app's connection lives nanomsg counts it: once it is gone it does not come back (the
    // app connects anew and says "connect"), so a look without a connection starts its grace and
    // a later connection does not end it. Held messages of a peer that never connected wait for
    // a connection too, and any connection ends their grace.
    if (peers == 0 && (peerVersions_ || socket_->hasUnsent())) {
        if (!peerlessSince_) peerlessSince_ = now;
    } else if (!peerVersions_) {
        peerlessSince_.reset();
    }
    if (peerlessSince_ && now - *peerlessSince_ >= kDesktopAppPeerlessGraceSeconds * kNanosecondsPerSecond) {
        takePeerForGone(GoneReason::NoConnection);
        return;
    }
    if (heard_) {
        heard_ = false;
        lastHeard_ = now;
    }
    if (peers <= 0) {
        connectedSince_.reset();
        return;
    }
    if (!connectedSince_) connectedSince_ = now;
    // nanomsg can keep counting a connection that died while it was set up, and turns every later
    // peer away right after its handshake; such a connection never says anything. A real app
    // speaks as soon as it has connected. Looked for while no app is connected, or while the
    // connected one has lost its connection: a second app beside a live one is turned away by
    // design.
    if (!isWatchingForDeadConnection()) return;
    const std::int64_t silent = now - std::max(lastHeard_, *connectedSince_);
    if (silent < nanoseconds(kSilentLinkLimit)) return;
    if (peerVersions_) {
        takePeerForGone(GoneReason::NoConnection);
        return;
    }
    spdlog::info("Desktop-app endpoint: a connection has said nothing for {} ms, binding the endpoint anew",
                 silent / 1'000'000);
    // What was held for that connection must not wait on the socket left behind.
    socket_->dropUnsent();
    bindAnew();
}

bool VelkServiceGuiSocket::isWatchingForDeadConnection() const { return !peerVersions_ || peerlessSince_; }

std::optional<std::int64_t> VelkServiceGuiSocket::nextLinkCheck() const {
    if (!lastLook_) return 0;  // the first look starts them: at once
    std::optional<std::int64_t> next;
    auto consider = [&next](std::int64_t at) {
        if (!next || at < *next) next = at;
    };
    if (!bound_) consider(bindRetryAt_.value_or(*lastLook_));
    if (peerlessSince_) consider(*peerlessSince_ + kDesktopAppPeerlessGraceSeconds * kNanosecondsPerSecond);
    // A connection that drops while messages are held is noticed by a look now and then.
    if (socket_->hasUnsent()) consider(*lastLook_ + nanoseconds(kSilentLinkLongestLook));
    if (isWatchingForDeadConnection()) {
        // A connection comes without a word to the loop: looks twice as far apart as the silence
        // so far, within the first and the longest interval.
        consider(*lastLook_ + std::clamp(*lastLook_ - lastHeard_, nanoseconds(kSilentLinkFirstLook),
                                         nanoseconds(kSilentLinkLongestLook)));
        if (connectedSince_) consider(std::max(lastHeard_, *connectedSince_) + nanoseconds(kSilentLinkLimit));
    }
    return next;
}

template <typename Record>
ErrorCode VelkServiceGuiSocket::push(const char* messageType, const char* logLine, const Record& record) {
    if (!peerVersions_) return {};
    if (logLine) spdlog::info(logLine);
    std::optional<nlohmann::json> payload = toJson(record, peerProtocolVersion());
    if (!payload) return makeVelkCode(VelkIpcFailure);
    if (!bound_) return makeVelkCode(VelkIpcFailure, "Message not sent", "the desktop-app endpoint is not bound");
    return afterSend(socket_->send(messageType, guiServiceAddress(), *payload));
}

ErrorCode VelkServiceGuiSocket::pushWithoutPayload(const char* messageType, const char* logLine) {
    spdlog::info(logLine);
    if (!bound_) return makeVelkCode(VelkIpcFailure, "Message not sent", "the desktop-app endpoint is not bound");
    // Before a "connect" there may be no connection at all: then there is no app to hold it for.
    if (!peerVersions_ && socket_->currentConnections() <= 0)
        return makeVelkCode(VelkIpcFailure, "Message not sent", "no desktop app is connected");
    return afterSend(socket_->send(messageType, guiServiceAddress(), nullptr));
}

ErrorCode VelkServiceGuiSocket::updateNotificationState(const NotificationsState& state) {
    return push("updatenotificationstate", "Notifying GUI of current notification state", state);
}

ErrorCode VelkServiceGuiSocket::logoutResponse(const LogoutResponse& response) {
    return push("logoutResponse", "Notifying GUI of logout request response", response);
}

ErrorCode VelkServiceGuiSocket::loginInProgress() {
    // The one message that goes out before the app's "connect".
    return pushWithoutPayload("loginInProgress", "Notifying GUI of login in progress");
}

ErrorCode VelkServiceGuiSocket::loginStatusChanged(const HollinUIState& state) {
    return push("loginStatusChanged", "Notifying GUI of login status change", state);
}

ErrorCode VelkServiceGuiSocket::internetStatus(bool internetConnected) {
    return push("internetStatus", "Notifying GUI of internet Connection update", InternetStatus{internetConnected});
}

ErrorCode VelkServiceGuiSocket::retryPendingConsumesResponse() {
    if (!peerVersions_) return {};
    return pushWithoutPayload("retryPendingConsumesResponse", "Notify GUI of retry pending consumes done");
}

ErrorCode VelkServiceGuiSocket::loginPressedResponse(bool loginPressedSuccess) {
    return push("loginPressedResponse", "Notify GUI of login press done", LoginPressedResponse{loginPressedSuccess});
}

ErrorCode VelkServiceGuiSocket::loginPressedResponse() {
    if (!peerVersions_) return {};
    return pushWithoutPayload("loginPressedResponse", "Notify GUI of login press done");
}

ErrorCode VelkServiceGuiSocket::protocolHandlerResponse(bool success) {
    return push("protocolHandlerResponse", "Notify GUI of protocol handler done", BoolValueMessage{success});
}

ErrorCode VelkServiceGuiSocket::connectResponse(const HollinUIState& state) {
    return push("connectResponse", nullptr, state);
}

}  // namespace Brannor::Velk
