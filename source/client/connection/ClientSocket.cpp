#include "client/connection/ClientSocket.h"

#include "foundation/VelkErrorCategory.h"
#include "ipc/service/SendPayloadMessage.h"

namespace Brannor::Velk {

ClientSocket::ClientSocket(const std::string& senderID, IClientSocketCallback& callback)
    : callback_(callback), socket_(this, senderID, IPCEndpointType::PairConnect, kNonBlockingSend) {
    socket_.setSendLimit(kServiceReceiveLimit);
}

ErrorCode ClientSocket::open() {
    if (ErrorCode result = socket_.open(); result.failed()) return result;
    return socket_.connect();
}

bool ClientSocket::hasService() const { return socket_.currentConnections() != 0; }

ErrorCode ClientSocket::noService() {
    return makeVelkCode(VelkErrorConnectingToHollin, "Not sent", "no service on the session socket");
}

ErrorCode ClientSocket::sendOpenQOR() { return hasService() ? socket_.send("openQOR", "", nullptr) : noService(); }

ErrorCode ClientSocket::sendDownloadAtrionContent(const AtrionContentRequest& request) {
    if (!hasService()) return noService();
    return sendPayloadMessage(socket_, "downloadAtrionContent", "", kCurrentProtocolVersion, request);
}

ErrorCode ClientSocket::sendCheckUpdateAvailable(const VersionCheckRequest& request) {
    if (!hasService()) return noService();
    return sendPayloadMessage(socket_, "checkUpdateAvailable", "", kCurrentProtocolVersion, request);
}

ErrorCode ClientSocket::receive() { return socket_.receive(); }

ErrorCode ClientSocket::handleMessage(const IPCMessageData& message) {
    callback_.onMessage(message);
    return {};
}

}  // namespace Brannor::Velk
