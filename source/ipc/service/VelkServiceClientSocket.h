#pragma once

#include "foundation/ErrorCode.h"
#include "ipc/IIPCSocketMessageHandler.h"
#include "ipc/IPCSocket.h"
#include "ipc/PayloadRecords.h"
#include "ipc/service/IVelkServiceClientSocketCallback.h"

#include <string>

namespace Brannor::Velk {

// One client's session endpoint: the PAIR socket that the service binds at the client's address.
// Sends never wait: a result that the client does not take at once fails.
class VelkServiceClientSocket final : public IIPCSocketMessageHandler {
public:
    VelkServiceClientSocket(IVelkServiceClientSocketCallback& callback, const std::string& address,
                            const ProtocolVersion& protocolVersion);

    // Binds at the client's address; refuses to take the place of a file that is not a socket.
    ErrorCode open();
    // At most one message; does not wait.
    ErrorCode receive();
    int receiveDescriptor() const { return socket_.receiveDescriptor(); }
    // The client's connections at this moment; -1 when not open.
    int connectedPeers() const { return socket_.currentConnections(); }
    ErrorCode close() { return socket_.close(); }
    // Without the close pause: the client has gone, nothing waits to reach it.
    ErrorCode closeNow() { return socket_.closeNow(); }
    ErrorCode sendAtrionContentDownloadResult(const std::string& destinationID,
                                              const AtrionContentDownloadResult& result);
    ErrorCode sendVersionCheckResult(const std::string& destinationID, const VersionCheckResult& result);
    ErrorCode handleMessage(const IPCMessageData& message) override;

    const std::string& address() const { return socket_.address(); }

private:
    IVelkServiceClientSocketCallback& callback_;
    ProtocolVersion protocolVersion_;
    IPCSocket socket_;
};

// Whether the socket file of a logical "ipc://" address would replace a file that is not a socket
// (nanomsg deletes whatever it finds at the path it binds). False when nothing is there.
bool socketPathHoldsOtherFile(const std::string& logicalAddress);

}  // namespace Brannor::Velk
