#include "ipc/IPCSocket.h"

#include "foundation/VelkErrorCategory.h"

#include <nanomsg/nn.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <utility>

namespace Brannor::Velk {

namespace {

NNSocketKind kindOf(IPCEndpointType type) {
    switch (type) {
        case IPCEndpointType::PairBind:
        case IPCEndpointType::PairConnect: return NNSocketKind::Pair;
        case IPCEndpointType::Rep: return NNSocketKind::Rep;
        case IPCEndpointType::Req: return NNSocketKind::Req;
        case IPCEndpointType::PullBind: return NNSocketKind::Pull;
        case IPCEndpointType::PushConnect: return NNSocketKind::Push;
        case IPCEndpointType::Bus: break;
    }
    return NNSocketKind::Bus;
}

bool bindsOwnAddress(IPCEndpointType type) {
    return type == IPCEndpointType::Bus || type == IPCEndpointType::PairBind || type == IPCEndpointType::PullBind ||
           type == IPCEndpointType::Rep;
}

}  // namespace

IPCSocket::IPCSocket(IIPCSocketMessageHandler* handler, std::string address, IPCEndpointType endpointType,
                     int sendFlags)
    : handler_(handler),
      socket_(kindOf(endpointType), std::move(address)),
      endpointType_(endpointType),
      sendFlags_(sendFlags) {}

IPCSocket::~IPCSocket() = default;  // the NNSocket closes itself

ErrorCode IPCSocket::open() {
    if (ErrorCode error = socket_.create(receiveLimit_); error.failed()) return error;
    if (bindsOwnAddress(endpointType_)) {
        if (ErrorCode error = socket_.bind(); error.failed()) return error;
    }
    if (ErrorCode error = socket_.setReceiveTimeout(kDefaultReceiveTimeoutMs); error.failed()) return error;
    if (endpointType_ == IPCEndpointType::Bus) return {};
    return socket_.setSendTimeout(kDefaultSendTimeoutMs);
}

ErrorCode IPCSocket::connect(const std::string& address) {
    return socket_.connect(address);
}

ErrorCode IPCSocket::connect() {
    return socket_.connect(socket_.address());
}

ErrorCode IPCSocket::send(const std::string& messageType, const std::string& destinationID,
                          const nlohmann::json& payload) {
    return sendText(serializeIPCEnvelope(socket_.address(), destinationID, messageType, payload));
}

ErrorCode IPCSocket::sendMessage(const IPCMessageData& message) {
    return sendText(serializeIPCMessage(message));
}

ErrorCode IPCSocket::sendText(const std::string& text) {
    if (text.empty()) {
        spdlog::error("IPCSocket: message could not be written");
        return makeVelkCode(VelkIpcFailure);
    }
    if (sendLimit_ > 0 && text.size() + 1 > sendLimit_) {
        return makeVelkCode(VelkIpcFailure, "Message not sent",
                            fmt::format("{} bytes, more than the peer accepts ({} bytes)", text.size() + 1, sendLimit_));
    }
    return socket_.send(text, sendFlags_ == kNonBlockingSend);
}

ErrorCode IPCSocket::receive() { return receiveMessages(0); }

ErrorCode IPCSocket::receiveNow() { return receiveMessages(NN_DONTWAIT); }

ErrorCode IPCSocket::receiveMessages(int flags) {
    const bool drains = endpointType_ == IPCEndpointType::Rep;
    const auto drainEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMaxDrainMilliseconds);
    ErrorCode result;
    std::optional<std::string> text;
    for (int taken = 0;; ++taken) {
        if (drains && (taken == kMaxRequestsPerDrain || std::chrono::steady_clock::now() >= drainEnd)) return result;
        if (ErrorCode error = socket_.receive(text, flags); error.failed()) return error;
        if (!text) return result;
        std::optional<IPCMessageData> message = parseIPCMessage(*text);
        if (!message) return result;
        if (handler_) result = handler_->handleMessage(*message);
        // A failed handler ends the call at once, so no queued request is read and then lost.
        if (result.failed() || !drains) return result;
    }
}

ErrorCode IPCSocket::setReceiveTimeout(int ms) { return socket_.setReceiveTimeout(ms); }
ErrorCode IPCSocket::setSendTimeout(int ms) { return socket_.setSendTimeout(ms); }
ErrorCode IPCSocket::getReceiveTimeout(int& ms) const { return socket_.getReceiveTimeout(ms); }
ErrorCode IPCSocket::close() { return socket_.close(); }
ErrorCode IPCSocket::closeNow() { return socket_.closeNow(); }

}  // namespace Brannor::Velk
