#pragma once

#include "foundation/ErrorCode.h"
#include "ipc/IIPCSocketMessageHandler.h"
#include "ipc/IPCSocket.h"

#include <optional>
#include <string>

namespace Brannor::Velk {

// Where a handed-over redirect URI goes. Not deleted through this interface.
class IProtocolHandlerSocketCallback {
public:
    virtual void onProtocolHandlerUri(const std::string& uri) = 0;

protected:
    ~IProtocolHandlerSocketCallback() = default;
};

// The PAIR socket on "redirect": a desktop-app process started for the custom URI scheme hands
// the browser's redirect URI over here. Every readable message counts as a hand-over.
class ProtocolHandlerReceiverSocket final : public IIPCSocketMessageHandler {
public:
    // callback may be null.
    explicit ProtocolHandlerReceiverSocket(IProtocolHandlerSocketCallback* callback);

    ErrorCode open();
    // At most one message; does not wait (poll receiveDescriptor for that).
    ErrorCode receive();
    int receiveDescriptor() const { return socket_.receiveDescriptor(); }
    ErrorCode handleMessage(const IPCMessageData& message) override;

    // The last readable hand-over; never cleared.
    const std::optional<std::string>& receivedUri() const { return receivedUri_; }

private:
    IProtocolHandlerSocketCallback* callback_;
    IPCSocket socket_;
    std::optional<std::string> receivedUri_;
};

// How long the sender keeps its socket after the send. nanomsg drops a message that the receiver
// has not taken yet when the sending side closes, and the service takes it only once per pass of
// its main loop.
inline constexpr int kProtocolHandlerLingerMs = 2000;

// The sending half, used by the desktop app: one "ProtocolHandler" message to "redirect". Blocks
// for the linger time after a successful send.
ErrorCode sendProtocolHandlerUri(const std::string& uri, int lingerMs = kProtocolHandlerLingerMs);

}  // namespace Brannor::Velk
