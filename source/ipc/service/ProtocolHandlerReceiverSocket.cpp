/*
 * Carries a redirect URI from one process to another, with both ends in one place. The sender
 * pushes a single message to the redirect address and keeps its socket for a while; the receiver
 * drains its bound socket, and each message comes back through handleMessage, which decodes it,
 * stores the URI and tells the callback.
 */
#include "ipc/service/ProtocolHandlerReceiverSocket.h"

#include "foundation/VelkErrorCategory.h"
#include "ipc/IPCAddress.h"
#include "ipc/PayloadRecords.h"
#include "ipc/SleepForMilliseconds.h"
#include "ipc/service/SendPayloadMessage.h"
#include "ipc/service/ServiceEndpoint.h"
#include "ipc/service/UriForLog.h"

#include <spdlog/spdlog.h>

#include <memory>

namespace Brannor::Velk {

ProtocolHandlerReceiverSocket::ProtocolHandlerReceiverSocket(IProtocolHandlerSocketCallback* callback)
    : callback_(callback), socket_(this, redirectAddress(), IPCEndpointType::PullBind, kServiceSendFlags) {}

ErrorCode ProtocolHandlerReceiverSocket::open() { return openServiceEndpoint(socket_); }

ErrorCode ProtocolHandlerReceiverSocket::receive() {
    // Senders that arrive together are all taken in this pass: each one waits only its linger time.
    return socket_.receiveWaiting(kMaxRequestsPerDrain);
}

ErrorCode ProtocolHandlerReceiverSocket::handleMessage(const IPCMessageData& message) {
    std::optional<ProtocolHandlerMessage> handOver =
        fromJson<ProtocolHandlerMessage>(message.payload, ProtocolVersion{0, 1});
    // An unreadable message leaves receivedUri_ as it was, and its failure ends the current drain.
    if (!handOver) {
        spdlog::error("Failed to decode ProtocolHandlerMessage");
        return makeVelkCode(VelkIpcFailure);
    }
    // Stored before the callback runs, so that receivedUri() already gives the new URI inside it.
    receivedUri_ = handOver->uri;
    spdlog::info("Received protocol handler URI: uri={}", uriForLog(handOver->uri));
    if (callback_) callback_->onProtocolHandlerUri(handOver->uri);
    return {};
}

ErrorCode handOverProtocolHandlerUri(std::unique_ptr<IPCSocket>& socket, const std::string& uri) {
    // Assigned before open, so the caller holds the new socket even after a failure; one it held
    // earlier is destroyed here.
    socket = std::make_unique<IPCSocket>(nullptr, redirectAddress(), IPCEndpointType::PushConnect, 0);
    if (ErrorCode result = socket->open(); result.failed()) return result;
    if (ErrorCode result = socket->connect(redirectAddress()); result.failed()) return result;
    return sendPayloadMessage(*socket, "ProtocolHandler", redirectAddress(), ProtocolVersion{0, 1},
                              ProtocolHandlerMessage{uri});
}

ErrorCode sendProtocolHandlerUri(const std::string& uri, int lingerMs) {
    std::unique_ptr<IPCSocket> socket;
    ErrorCode result = handOverProtocolHandlerUri(socket, uri);
    // The local socket has to outlive this sleep, or a message not yet taken is lost. After a
    // failure there is nothing to wait for.
    if (!result.failed()) sleepForMilliseconds(lingerMs);
    return result;
}

}  // namespace Brannor::Velk
