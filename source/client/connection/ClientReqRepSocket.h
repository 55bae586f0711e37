#pragma once

#include "client/connection/IClientSocketCallback.h"
#include "foundation/ErrorCode.h"
#include "ipc/IIPCSocketMessageHandler.h"
#include "ipc/IPCSocket.h"
#include "ipc/PayloadRecords.h"

#include <chrono>
#include <mutex>
#include <string>

namespace Brannor::Velk {

// The client's REQ socket to "velk.service". Each exchange sends one request and waits for one
// reply, which reaches the callback during the exchange. Exchanges are serialised: the keep-alive
// thread and the product's thread may both use it.
class ClientReqRepSocket final : public IIPCSocketMessageHandler {
public:
    ClientReqRepSocket(const std::string& senderID, IClientSocketCallback& callback);

    // Opens and connects to the service; replies are awaited up to replyWait.
    ErrorCode open(std::chrono::milliseconds replyWait);
    ErrorCode ping();
    ErrorCode sendConnect(const ClientConnectionData& data);
    ErrorCode sendDisconnect(const DisconnectRequest& request);
    ErrorCode sendShowMinimumVersionWarning(const std::string& senderID);

    // "pingRsp" goes on whoever sent it, anything else only when addressed to this socket.
    ErrorCode handleMessage(const IPCMessageData& message) override;

    const ClientConnectionData& lastConnectionData() const { return lastConnectionData_; }

private:
    ErrorCode exchange(const std::string& messageType, const nlohmann::json& payload);
    template <typename Record> ErrorCode exchangeRecord(const std::string& messageType, const Record& record);

    IClientSocketCallback& callback_;
    std::mutex exchangeMutex_;
    IPCSocket socket_;
    ClientConnectionData lastConnectionData_;
};

}  // namespace Brannor::Velk
