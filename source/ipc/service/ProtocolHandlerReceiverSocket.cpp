#include "ipc/service/ProtocolHandlerReceiverSocket.h"

#include "foundation/VelkErrorCategory.h"
#include "ipc/IPCAddress.h"
#include "ipc/PayloadRecords.h"
#include "ipc/SleepForMilliseconds.h"
#include "ipc/service/SendPayloadMessage.h"
#include "ipc/service/UriForLog.h"

#include <spdlog/spdlog.h>

namespace Brannor::Velk {

ProtocolHandlerReceiverSocket::ProtocolHandlerReceiverSocket(IProtocolHandlerSocketCallback* callback)
    : callback_(callback), socket_(this, redirectAddress(), IPCEndpointType::PairBind, kNonBlockingSend) {}

ErrorCode ProtocolHandlerReceiverSocket::open() { return socket_.open(); }

ErrorCode ProtocolHandlerReceiverSocket::receive() { return socket_.receiveNow(); }

ErrorCode ProtocolHandlerReceiverSocket::handleMessage(const IPCMessageData& message) {
    std::optional<ProtocolHandlerMessage> handOver =
        fromJson<ProtocolHandlerMessage>(message.payload, ProtocolVersion{0, 1});
    if (!handOver) {
        spdlog::error("Failed to decode ProtocolHandlerMessage");
        return makeVelkCode(VelkIpcFailure);
    }
    receivedUri_ = handOver->uri;
    spdlog::info("Received protocol handler URI: uri={}", uriForLog(handOver->uri));
    if (callback_) callback_->onProtocolHandlerUri(handOver->uri);
    return {};
}

ErrorCode sendProtocolHandlerUri(const std::string& uri, int lingerMs) {
    IPCSocket socket(nullptr, redirectAddress(), IPCEndpointType::PairConnect, 0);
    if (ErrorCode result = socket.open(); result.failed()) return result;
    if (ErrorCode result = socket.connect(redirectAddress()); result.failed()) return result;
    ErrorCode result = sendPayloadMessage(socket, "ProtocolHandler", redirectAddress(), ProtocolVersion{0, 1},
                                          ProtocolHandlerMessage{uri});
    if (!result.failed()) sleepForMilliseconds(lingerMs);
    return result;
}

}  // namespace Brannor::Velk
