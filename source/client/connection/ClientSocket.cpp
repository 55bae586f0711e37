#include "client/connection/ClientSocket.h"

#include "ipc/service/SendPayloadMessage.h"

namespace Brannor::Velk {

ClientSocket::ClientSocket(const std::string& senderID, IClientSocketCallback& callback)
    : callback_(callback), socket_(this, senderID, IPCEndpointType::PairConnect, 0) {}

ErrorCode ClientSocket::open() {
    if (ErrorCode result = socket_.open(); result.failed()) return result;
    return socket_.connect();
}

ErrorCode ClientSocket::sendOpenQOR() { return socket_.send("openQOR", "", nullptr); }

ErrorCode ClientSocket::sendDownloadAtrionContent(const AtrionContentRequest& request) {
    return sendPayloadMessage(socket_, "downloadAtrionContent", "", kCurrentProtocolVersion, request);
}

ErrorCode ClientSocket::sendCheckUpdateAvailable(const VersionCheckRequest& request) {
    return sendPayloadMessage(socket_, "checkUpdateAvailable", "", kCurrentProtocolVersion, request);
}

ErrorCode ClientSocket::receive() { return socket_.receive(); }

ErrorCode ClientSocket::handleMessage(const IPCMessageData& message) {
    callback_.onMessage(message);
    return {};
}

}  // namespace Brannor::Velk
