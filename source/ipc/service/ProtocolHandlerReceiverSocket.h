#pragma once

#include "foundation/ErrorCode.h"
#include "ipc/IIPCSocketMessageHandler.h"
#include "ipc/IPCSocket.h"

#include <memory>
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

// The PULL socket on "redirect": a desktop-app process started for the custom URI scheme (or the
// headless browser) hands the browser's redirect URI over here. Several senders may be connected
// at once, each one's message is queued. Every readable message counts as a hand-over.
class ProtocolHandlerReceiverSocket final : public IIPCSocketMessageHandler {
public:
    // callback may be null.
    explicit ProtocolHandlerReceiverSocket(IProtocolHandlerSocketCallback* callback);

    ErrorCode open();
    // The hand-overs that have already arrived, within the drain bounds of IPCSocket; does not wait
    // (poll receiveDescriptor for that). Stops at the first failing one; the rest stay queued.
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
// has not taken yet when the sending side closes (NN_LINGER is not implemented and there is no
// acknowledgement), and the service takes it only when its main loop comes round to it.
inline constexpr int kProtocolHandlerLingerMs = 2000;

// The sending half, used by the desktop app: opens socket as a PUSH socket connected to
// "redirect" and sends one "ProtocolHandler" message on it. The message lasts only as long as the
// socket stays open (see kProtocolHandlerLingerMs).
ErrorCode handOverProtocolHandlerUri(std::unique_ptr<IPCSocket>& socket, const std::string& uri);
// The same on a socket of its own that blocks for the linger time after a successful send. Safe
// from several threads and processes at once.
ErrorCode sendProtocolHandlerUri(const std::string& uri, int lingerMs = kProtocolHandlerLingerMs);

}  // namespace Brannor::Velk
