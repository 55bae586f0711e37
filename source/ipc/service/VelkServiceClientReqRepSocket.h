#pragma once

#include "foundation/ErrorCode.h"
#include "ipc/IIPCSocketMessageHandler.h"
#include "ipc/IPCSocket.h"
#include "ipc/service/IVelkServiceClientSocketCallback.h"

namespace Brannor::Velk {

// The connect endpoint: the REP socket on "velk.service" that answers the products' "ping",
// "connect", "disconnect" and "showMinimumVersionWarning". A reply never waits: nanomsg drops one
// that the requester does not take (it has gone or does not read), and the socket is ready for the
// next request all the same.
class VelkServiceClientReqRepSocket final : public IIPCSocketMessageHandler {
public:
    VelkServiceClientReqRepSocket(IVelkServiceClientSocketCallback& callback, IProtocolVersionProvider& versions);

    ErrorCode open();
    // Answers the requests that have arrived, within the drain bounds of IPCSocket; never waits.
    ErrorCode receive();
    int receiveDescriptor() const { return socket_.receiveDescriptor(); }
    ErrorCode handleMessage(const IPCMessageData& message) override;

private:
    ErrorCode handleConnect(const IPCMessageData& message);
    ErrorCode handleDisconnect(const IPCMessageData& message);
    ErrorCode handleShowMinimumVersionWarning(const IPCMessageData& message);

    IVelkServiceClientSocketCallback& callback_;
    IProtocolVersionProvider& versions_;
    IPCSocket socket_;
};

}  // namespace Brannor::Velk
