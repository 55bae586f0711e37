#pragma once

#include "foundation/ErrorCode.h"
#include "ipc/IIPCSocketMessageHandler.h"
#include "ipc/IPCSocket.h"
#include "ipc/PayloadRecords.h"

#include <chrono>
#include <optional>

namespace Brannor::Velk {

// Where the update helper's request goes. Not deleted through this interface.
class IVelkUpdateHelperSocketCallback {
public:
    virtual void requestShutdownForInstallation(const ShutdownForInstallationRequest& request) = 0;

protected:
    ~IVelkUpdateHelperSocketCallback() = default;
};

// The PAIR socket on "velk.update.helper": the installer's helper asks for a shutdown for an
// installation and is told later whether it is done or cancelled. A reply the helper cannot take
// at once is held while it is connected. Each helper connects once, for its one request: a reply
// held past its connection would reach the next helper as the answer to another request, so what
// is held when no helper is connected is dropped.
class VelkUpdateHelperSocket final : public IIPCSocketMessageHandler {
public:
    // callback may be null.
    explicit VelkUpdateHelperSocket(IVelkUpdateHelperSocketCallback* callback);

    ErrorCode open();
    // At most one message; does not wait (poll receiveDescriptor for that).
    ErrorCode receive();
    int receiveDescriptor() const { return socket_.receiveDescriptor(); }
    // The helpers connected at this moment; -1 when not open.
    int connectedPeers() const { return socket_.currentConnections(); }
    // Always success: a bad request is only logged.
    ErrorCode handleMessage(const IPCMessageData& message) override;
    ErrorCode handleShutdownRequest(const IPCMessageData& message);

    // Replies without payload, never waiting; a helper that no longer listens loses them (logged).
    void sendShutdownForInstallationCancelled();
    void sendShutdownForInstallationDone();

    // Sends the held replies while the helper takes them; drops them (one line) when no helper is
    // connected or they are past their bounds.
    void flush();
    int heldSendDescriptor() const { return socket_.heldSendDescriptor(); }
    std::optional<std::chrono::steady_clock::time_point> heldExpiry() const { return socket_.unsentExpiry(); }

private:
    void sendReply(const char* messageType);
    void dropHeld();

    IVelkUpdateHelperSocketCallback* callback_;
    IPCSocket socket_;
};

}  // namespace Brannor::Velk
