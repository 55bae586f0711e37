/*
 * Answers one-off client requests on the service address. The socket is built with this object as
 * its handler, so receive() leads to handleMessage, which picks a handler by message type. A
 * handler reads the payload at the requester's protocol version, calls the callback and then
 * replies to the address in the message header. open() has to succeed before there is anything to
 * receive.
 */
#include "ipc/service/VelkServiceClientReqRepSocket.h"

#include "foundation/LogText.h"
#include "foundation/VelkErrorCategory.h"
#include "ipc/IPCAddress.h"
#include "ipc/service/SendPayloadMessage.h"
#include "ipc/service/ServiceEndpoint.h"

#include <spdlog/spdlog.h>

namespace Brannor::Velk {

VelkServiceClientReqRepSocket::VelkServiceClientReqRepSocket(IVelkServiceClientSocketCallback& callback,
                                                             IProtocolVersionProvider& versions)
    : callback_(callback),
      versions_(versions),
      socket_(this, serviceAddress(), IPCEndpointType::Rep, kServiceSendFlags) {}

ErrorCode VelkServiceClientReqRepSocket::open() { return openServiceEndpoint(socket_); }

ErrorCode VelkServiceClientReqRepSocket::receive() { return socket_.receiveNow(); }

// Types are compared exactly, and an unknown one returns success without a reply. The header
// address serves as both the reply's destination and the requester's identity.
ErrorCode VelkServiceClientReqRepSocket::handleMessage(const IPCMessageData& message) {
    const std::string& requester = message.IPCSocketAddress;
    if (message.messageType == "ping") {
        spdlog::info("ping received: from {}, sending response", textForLog(requester));
        callback_.onPing(requester);
        return socket_.send("pingRsp", requester, nullptr);
    }
    if (message.messageType == "connect") return handleConnect(message);
    if (message.messageType == "disconnect") return handleDisconnect(message);
    if (message.messageType == "showMinimumVersionWarning") return handleShowMinimumVersionWarning(message);
    return {};
}

ErrorCode VelkServiceClientReqRepSocket::handleConnect(const IPCMessageData& message) {
    const std::string& requester = message.IPCSocketAddress;
    // Looked up once and used twice, so the reply is written in the same version the request was
    // read in.
    const ProtocolVersion version = versions_.protocolVersionFor(requester);
    std::optional<ClientConnectionData> data = fromJson<ClientConnectionData>(message.payload, version);
    // An unreadable payload ends here: the callback is not called and no connectResponse is sent.
    if (!data) return makeVelkCode(VelkIpcFailure);
    // The session endpoint is bound where the request came from.
    data->IPCSocketAddress = requester;

    ConnectResponse reply;
    reply.environmentType = 2;
    reply.connectionSuccesful = true;
    const ErrorCode outcome = callback_.onConnect(*data, reply.environmentType);
    // A failed onConnect is reported to the client inside the reply. The value returned below is
    // the outcome of the send, so a refused connect that was answered still counts as handled.
    reply.connectionSuccesful = !outcome.failed();
    return sendPayloadMessage(socket_, "connectResponse", requester, version, reply);
}

// The response goes out whether or not the session was ended: if "a" asks to disconnect "b",
// onDisconnect is skipped and a warning logged, yet "a" still gets disconnectResponse and cannot
// tell the difference from it.
ErrorCode VelkServiceClientReqRepSocket::handleDisconnect(const IPCMessageData& message) {
    const std::string& requester = message.IPCSocketAddress;
    std::optional<DisconnectRequest> request =
        fromJson<DisconnectRequest>(message.payload, versions_.protocolVersionFor(requester));
    if (!request) return makeVelkCode(VelkIpcFailure);
    // Guards against a client ending another one's session by mistake, not against a hostile
    // process: the address in the header is the sender's own claim.
    if (request->senderID == requester) {
        callback_.onDisconnect(*request);
    } else {
        spdlog::warn("Refusing disconnect of {} requested by {}", textForLog(request->senderID), textForLog(requester));
    }
    return socket_.send("disconnectResponse", requester, nullptr);
}

ErrorCode VelkServiceClientReqRepSocket::handleShowMinimumVersionWarning(const IPCMessageData& message) {
    const std::string& requester = message.IPCSocketAddress;
    std::optional<StringValueMessage> request =
        fromJson<StringValueMessage>(message.payload, versions_.protocolVersionFor(requester));
    if (!request) return makeVelkCode(VelkIpcFailure);
    // Runs before the reply, so the response tells the client that the callback has returned, not
    // what came of it.
    callback_.onShowMinimumVersionWarning(request->value);
    return socket_.send("showMinimumVersionWarningResponse", requester, nullptr);
}

}  // namespace Brannor::Velk
