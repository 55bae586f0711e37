/*
 * Sends a client's session requests over a non-blocking PAIR socket and hands incoming messages to
 * the callback. A request with texts passes two checks before it is written: the texts must fit
 * the service's receive limit, and the service must not have left the socket. open() comes before
 * the sends; flush() later moves what the socket had to hold.
 */
#include "client/connection/ClientSocket.h"

#include "foundation/VelkErrorCategory.h"
#include "ipc/NNSocket.h"
#include "ipc/service/SendPayloadMessage.h"

#include <spdlog/fmt/fmt.h>

namespace Brannor::Velk {

namespace {

// Sums the texts alone; field names, quotes and escapes come on top, so the result is a lower
// bound of the message size.
std::size_t textBytesOf(const AtrionContentRequest& r) {
    return r.company.size() + r.applicationName.size() + r.applicationDerivate.size() + r.applicationVersion.size() +
           r.language.size() + r.licenseType.size() + r.value.size() + r.senderID.size();
}

std::size_t textBytesOf(const VersionCheckRequest& r) {
    return r.platform.size() + r.version.size() + r.value.size() + r.senderID.size();
}

}  // namespace

ErrorCode checkRequestTextSize(std::size_t textBytes) {
    const std::size_t least = textBytes + 1;  // and the NUL that ends every message
    // Texts of exactly kServiceReceiveLimit bytes fail, as the NUL makes them one too many; one
    // byte less passes.
    if (least <= static_cast<std::size_t>(kServiceReceiveLimit)) return {};
    return makeVelkCode(VelkIpcFailure, "Message not sent",
                        fmt::format("{} bytes or more, more than the service accepts ({} bytes)", least,
                                    kServiceReceiveLimit));
}

ClientSocket::ClientSocket(const std::string& senderID, IClientSocketCallback& callback)
    : callback_(callback), socket_(this, senderID, IPCEndpointType::PairConnect, kNonBlockingSend) {
    socket_.setSendLimit(kServiceReceiveLimit);
    socket_.holdUnsentMessages();
}

ErrorCode ClientSocket::open() {
    if (ErrorCode result = socket_.open(); result.failed()) return result;
    return socket_.connect();
}

bool ClientSocket::lostService() const {
    // With 0 connections before the service was first seen the answer is false, so early requests
    // are held; once a call has seen 1 connection, a later 0 means that the service has gone.
    if (socket_.currentConnections() != 0) {
        sawService_ = true;
        return false;
    }
    return sawService_;
}

ErrorCode ClientSocket::noService() {
    return makeVelkCode(VelkErrorConnectingToHollin, "Not sent", "the service has gone from the session socket");
}

template <typename Record>
ErrorCode ClientSocket::sendRequest(const char* messageType, const Record& request, std::size_t textBytes) {
    // The sender address travels in the message too, so it counts towards the size.
    if (ErrorCode tooLarge = checkRequestTextSize(textBytes + socket_.address().size()); tooLarge.failed())
        return tooLarge;
    if (lostService()) return noService();
    return sendPayloadMessage(socket_, messageType, "", kCurrentProtocolVersion, request);
}

ErrorCode ClientSocket::sendOpenQOR() { return lostService() ? noService() : socket_.send("openQOR", "", nullptr); }

ErrorCode ClientSocket::sendDownloadAtrionContent(const AtrionContentRequest& request) {
    return sendRequest("downloadAtrionContent", request, textBytesOf(request));
}

ErrorCode ClientSocket::sendCheckUpdateAvailable(const VersionCheckRequest& request) {
    return sendRequest("checkUpdateAvailable", request, textBytesOf(request));
}

ErrorCode ClientSocket::handleMessage(const IPCMessageData& message) {
    callback_.onMessage(message);
    return {};
}

}  // namespace Brannor::Velk
