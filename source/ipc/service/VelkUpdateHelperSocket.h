#pragma once

#include "foundation/ErrorCode.h"
#include "ipc/IIPCSocketMessageHandler.h"
#include "ipc/IPCSocket.h"
#include "ipc/PayloadRecords.h"

namespace Brannor::Velk {

// Where the update helper's request goes. Not deleted through this interface.
class IVelkUpdateHelperSocketCallback {
public:
    virtual void requestShutdownForInstallation(const ShutdownForInstallationRequest& request) = 0;

protected:
    ~IVelkUpdateHelperSocketCallback() = default;
};

// The PAIR socket on "velk.update.helper": the installer's helper asks for a shutdown for an
// installation and is told later whether it is done or cancelled.
class VelkUpdateHelperSocket final : public IIPCSocketMessageHandler {
public:
    // callback may be null.
    explicit VelkUpdateHelperSocket(IVelkUpdateHelperSocketCallback* callback);

    ErrorCode open();
    // At most one message; does not wait (poll receiveDescriptor for that).
    ErrorCode receive();
    int receiveDescriptor() const { return socket_.receiveDescriptor(); }
    // Always success: a bad request is only logged.
    ErrorCode handleMessage(const IPCMessageData& message) override;
    ErrorCode handleShutdownRequest(const IPCMessageData& message);

    // Replies without payload, never waiting; a helper that no longer listens loses them (logged).
    void sendShutdownForInstallationCancelled();
    void sendShutdownForInstallationDone();

private:
    void sendReply(const char* messageType);

    IVelkUpdateHelperSocketCallback* callback_;
    IPCSocket socket_;
};

}  // namespace Brannor::Velk
