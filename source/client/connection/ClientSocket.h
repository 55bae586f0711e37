#pragma once

#include "client/connection/IClientSocketCallback.h"
#include "foundation/ErrorCode.h"
#include "ipc/IIPCSocketMessageHandler.h"
#include "ipc/IPCSocket.h"
#include "ipc/PayloadRecords.h"

#include <string>

namespace Brannor::Velk {

// The client's session socket: a PAIR socket connected to the one the service bound at the
// client's own address. Sends are one-way and never wait: with no service connected, a full
// queue or a message larger than the service accepts, they fail at once.
class ClientSocket final : public IIPCSocketMessageHandler {
public:
    ClientSocket(const std::string& senderID, IClientSocketCallback& callback);

    ErrorCode open();
    // Whether a service is connected (also when the socket cannot tell).
    bool hasService() const;
    ErrorCode sendOpenQOR();
    ErrorCode sendDownloadAtrionContent(const AtrionContentRequest& request);
    ErrorCode sendCheckUpdateAvailable(const VersionCheckRequest& request);
    // At most one message, waiting up to the receive time-out.
    ErrorCode receive();

    ErrorCode handleMessage(const IPCMessageData& message) override;

private:
    static ErrorCode noService();

    IClientSocketCallback& callback_;
    IPCSocket socket_;
};

}  // namespace Brannor::Velk
