/*
 * Carries the client's requests to the service over a REQ socket. The senders go through
 * exchange(), most of them by way of a record turned into JSON; it sends and then receives on the
 * calling thread, and the reply reaches handleMessage() before it returns. open() must succeed
 * before the senders are used.
 */
#include "client/connection/ClientReqRepSocket.h"

#include "foundation/VelkErrorCategory.h"
#include "ipc/IPCAddress.h"

#include <spdlog/spdlog.h>

namespace Brannor::Velk {

ClientReqRepSocket::ClientReqRepSocket(const std::string& senderID, IClientSocketCallback& callback)
    : callback_(callback), socket_(this, senderID, IPCEndpointType::Req, 0) {
    socket_.setSendLimit(kServiceReceiveLimit);
}

ErrorCode ClientReqRepSocket::open(std::chrono::milliseconds replyWait) {
    if (ErrorCode result = socket_.open(); result.failed()) return result;
    (void)socket_.setReceiveTimeout(static_cast<int>(replyWait.count()));
    return socket_.connect(serviceAddress());
}

ErrorCode ClientReqRepSocket::exchange(const std::string& messageType, const nlohmann::json& payload) {
    // Held across send and receive, so that no other thread's request comes between this one and
    // its reply.
    std::lock_guard lock(exchangeMutex_);
    if (ErrorCode sent = socket_.send(messageType, "", payload); sent.failed()) return sent;
    return socket_.receive();
}

template <typename Record>
ErrorCode ClientReqRepSocket::exchangeRecord(const std::string& messageType, const Record& record) {
    std::optional<nlohmann::json> payload = toJson(record, kCurrentProtocolVersion);
    // When toJson gives nothing, no request goes out and the caller gets an IPC failure.
    if (!payload) return makeVelkCode(VelkIpcFailure);
    return exchange(messageType, *payload);
}

ErrorCode ClientReqRepSocket::ping() { return exchange("ping", nullptr); }

ErrorCode ClientReqRepSocket::sendConnect(const ClientConnectionData& data) {
    // Stored before the exchange, so it holds the data of the last attempt even when that attempt
    // failed.
    lastConnectionData_ = data;
    return exchangeRecord("connect", data);
}

ErrorCode ClientReqRepSocket::sendDisconnect(const DisconnectRequest& request) {
    spdlog::info("Sending disconnect message");
    return exchangeRecord("disconnect", request);
}

ErrorCode ClientReqRepSocket::sendShowMinimumVersionWarning(const std::string& senderID) {
    return exchangeRecord("showMinimumVersionWarning", StringValueMessage{senderID});
}

ErrorCode ClientReqRepSocket::handleMessage(const IPCMessageData& message) {
    if (message.messageType == "pingRsp" || message.destinationID == socket_.address()) callback_.onMessage(message);
    return {};
}

}  // namespace Brannor::Velk
