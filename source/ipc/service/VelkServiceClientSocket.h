#pragma once

#include "foundation/ErrorCode.h"
#include "ipc/IIPCSocketMessageHandler.h"
#include "ipc/IPCSocket.h"
#include "ipc/PayloadRecords.h"
#include "ipc/service/IVelkServiceClientSocketCallback.h"

#include <chrono>
#include <optional>
#include <string>

namespace Brannor::Velk {

// One client's session endpoint: the PAIR socket that the service binds at the client's address.
// Sends never wait: what the client does not take at once is held, in order, until it takes it or
// the held messages pass their bounds (the send then fails).
class VelkServiceClientSocket final : public IIPCSocketMessageHandler {
public:
    VelkServiceClientSocket(IVelkServiceClientSocketCallback& callback, const std::string& address,
                            const ProtocolVersion& protocolVersion);
    // What is still held is dropped, with one line.
    ~VelkServiceClientSocket() override;
    VelkServiceClientSocket(const VelkServiceClientSocket&) = delete;
    VelkServiceClientSocket& operator=(const VelkServiceClientSocket&) = delete;

    // Binds at the client's address; refuses to take the place of a file that is not a socket.
    ErrorCode open();
    // What has arrived, up to kMaxPeerMessagesPerPass; does not wait.
    ErrorCode receive();
    int receiveDescriptor() const { return socket_.receiveDescriptor(); }
    // The client's connections at this moment; -1 when not open.
    int connectedPeers() const { return socket_.currentConnections(); }
    // Both drop what is still held, with one line.
    ErrorCode close();
    // Without the close pause: the client has gone, nothing waits to reach it.
    ErrorCode closeNow();

    // Sends what is held while the client takes it; ENOBUFS once it is past its bounds (see
    // IPCSocket::flush).
    ErrorCode flush() { return socket_.flush(); }
    int heldSendDescriptor() const { return socket_.heldSendDescriptor(); }
    std::optional<std::chrono::steady_clock::time_point> heldExpiry() const { return socket_.unsentExpiry(); }
    // Drops what is held without a word: the caller says why.
    OutboundQueue::Dropped dropHeld() { return socket_.dropUnsent(); }
    ErrorCode sendAtrionContentDownloadResult(const std::string& destinationID,
                                              const AtrionContentDownloadResult& result);
    ErrorCode sendVersionCheckResult(const std::string& destinationID, const VersionCheckResult& result);
    ErrorCode handleMessage(const IPCMessageData& message) override;

    const std::string& address() const { return socket_.address(); }

private:
    void dropHeldOnClose();

    IVelkServiceClientSocketCallback& callback_;
    ProtocolVersion protocolVersion_;
    IPCSocket socket_;
};

// Whether the socket file of a logical "ipc://" address would replace a file that is not a socket
// (nanomsg deletes whatever it finds at the path it binds). False when nothing is there.
bool socketPathHoldsOtherFile(const std::string& logicalAddress);

}  // namespace Brannor::Velk
