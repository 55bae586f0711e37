#pragma once

#include "IUpdateHelperSocketCallback.h"

#include "foundation/ErrorCode.h"
#include "ipc/IIPCSocketMessageHandler.h"
#include "ipc/IPCSocket.h"
#include "ipc/PayloadRecords.h"

#include <string>

namespace Brannor::Velk {

// The helper's end of the PAIR socket "velk.update.helper": sends the request, hands the answers
// to the callback.
class UpdateHelperSocket final : public IIPCSocketMessageHandler {
public:
    UpdateHelperSocket(IUpdateHelperSocketCallback& callback, std::string address);

    // Creates the socket (receive time-out 100 ms, send time-out 10 s) and connects it.
    ErrorCode connect();
    // One receive of at most 100 ms; a time-out is success with nothing received.
    ErrorCode receive();
    // Blocks until the service's socket takes it or the send time-out passes.
    ErrorCode sendShutdownRequest(const ShutdownForInstallationRequest& request);
    // Only the two answers count, whoever sent them. Always success.
    ErrorCode handleMessage(const IPCMessageData& message) override;

private:
    IUpdateHelperSocketCallback& callback_;
    std::string address_;
    IPCSocket socket_;
};

}  // namespace Brannor::Velk
