#include "ipc/service/VelkServiceGuiSocket.h"

#include "foundation/LogText.h"
#include "foundation/VelkErrorCategory.h"
#include "ipc/IPCAddress.h"
#include "ipc/service/HollinSideMiddleware.h"
#include "ipc/service/SendPayloadMessage.h"
#include "ipc/service/ServiceEndpoint.h"

#include <spdlog/spdlog.h>

namespace Brannor::Velk {

VelkServiceGuiSocket::VelkServiceGuiSocket(HollinSideMiddleware& sessions, IHollinGuiClientService& engine)
    : engine_(engine),
      sessions_(sessions),
      sessionsAlive_(sessions.lifeToken()),
      socket_(this, guiServiceAddress(), IPCEndpointType::PairBind, kServiceSendFlags) {}

HollinSideMiddleware* VelkServiceGuiSocket::sessions() const {
    return sessionsAlive_.expired() ? nullptr : &sessions_;
}

ErrorCode VelkServiceGuiSocket::open() { return openServiceEndpoint(socket_); }

ErrorCode VelkServiceGuiSocket::receive() { return socket_.receiveNow(); }

ProtocolVersion VelkServiceGuiSocket::peerProtocolVersion() const {
    return peerVersions_ ? peerVersions_->protocolVersion : ProtocolVersion{0, 1};
}

ErrorCode VelkServiceGuiSocket::handleMessage(const IPCMessageData& message) {
    const std::string& type = message.messageType;
    if (type == "ping") {
        spdlog::info("ping received: from {}, sending response", textForLog(message.IPCSocketAddress));
        if (HollinSideMiddleware* list = sessions()) list->markGuiAlive();
        return afterSend("pingRsp", socket_.send("pingRsp", "", nullptr));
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

ErrorCode VelkServiceGuiSocket::afterSend(const char* messageType, ErrorCode result) {
    // An app that is not connected cannot go: the engine hears of each departure once.
    if (result.failed() && peerVersions_) {
        spdlog::warn("Desktop app does not take {}: taken for gone", messageType);
        onGuiGone();
    }
    return result;
}

template <typename Record>
ErrorCode VelkServiceGuiSocket::push(const char* messageType, const char* logLine, const Record& record) {
    if (!peerVersions_) return {};
    if (logLine) spdlog::info(logLine);
    std::optional<nlohmann::json> payload = toJson(record, peerProtocolVersion());
    if (!payload) return makeVelkCode(VelkIpcFailure);
    return afterSend(messageType, socket_.send(messageType, guiServiceAddress(), *payload));
}

ErrorCode VelkServiceGuiSocket::pushWithoutPayload(const char* messageType, const char* logLine) {
    spdlog::info(logLine);
    return afterSend(messageType, socket_.send(messageType, guiServiceAddress(), nullptr));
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
