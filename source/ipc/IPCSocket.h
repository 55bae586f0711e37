#pragma once

#include "foundation/ErrorCode.h"
#include "ipc/IIPCSocketMessageHandler.h"
#include "ipc/IPCMessage.h"
#include "ipc/NNSocket.h"
#include "ipc/OutboundQueue.h"

#include <nlohmann/json.hpp>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

namespace Brannor::Velk {

// Any other value opens a Bus socket that is not bound.
enum class IPCEndpointType : int {
    Bus = 0,
    PairBind = 1,
    PairConnect = 2,
    Rep = 3,
    Req = 4,
    // Many senders to one receiver: every connected sender's messages are queued, none waits for
    // another to leave.
    PullBind = 5,
    PushConnect = 6,
};

inline constexpr int kDefaultReceiveTimeoutMs = 100;
inline constexpr int kDefaultSendTimeoutMs = 10000;
// sendFlags value that makes every send non-blocking.
inline constexpr int kNonBlockingSend = 1;
// A Rep socket answers at most this many requests per receive call, and starts no new one after
// kMaxDrainMilliseconds: a client that sends back to back cannot hold its caller's loop.
inline constexpr int kMaxRequestsPerDrain = 16;
inline constexpr int kMaxDrainMilliseconds = 20;

// An envelope-level socket: opens with the default time-outs, wraps sends in the JSON envelope and
// hands every received envelope to its handler.
class IPCSocket {
public:
    // handler is not owned and may be null (received messages are then dropped).
    IPCSocket(IIPCSocketMessageHandler* handler, std::string address, IPCEndpointType endpointType,
              int sendFlags);
    ~IPCSocket();
    IPCSocket(const IPCSocket&) = delete;
    IPCSocket& operator=(const IPCSocket&) = delete;

    void setHandler(IIPCSocketMessageHandler* handler) { handler_ = handler; }
    // Takes effect at the next open(); the default is kMaxReceiveSize.
    void setReceiveLimit(int bytes) { receiveLimit_ = bytes; }
    // A message larger than this (with its NUL) is not sent: code 12 at once. The default is no limit.
    void setSendLimit(std::size_t bytes) { sendLimit_ = bytes; }
    // With non-blocking sends: a message the socket cannot take at once is held, in order, and sent
    // by flush() as soon as the socket takes it. A message that would take the held ones past the
    // bounds' bytes, or any once the peer has taken nothing for their age, is refused with ENOBUFS
    // (NanoMsgErrorCategory); nothing held is dropped but by dropUnsent().
    void holdUnsentMessages(OutboundBounds bounds = {});
    const std::string& address() const { return socket_.address(); }
    IPCEndpointType endpointType() const { return endpointType_; }
    int sendFlags() const { return sendFlags_; }

    // Creates the socket, binds the own address for Bus, PairBind, PullBind and Rep, sets the time-outs.
    ErrorCode open();
    // Connects to the given address (connecting types), or to the own address.
    ErrorCode connect(const std::string& address);
    ErrorCode connect();
    // Sends an envelope with the own address as sender. Thread-safe, also beside flush and the
    // other calls about held messages.
    ErrorCode send(const std::string& messageType, const std::string& destinationID,
                   const nlohmann::json& payload);
    // Sends a ready envelope unchanged.
    ErrorCode sendMessage(const IPCMessageData& message);
    // Pair, Pull, Req, Bus: at most one message, waiting up to the receive time-out. Rep: the queued
    // requests within the drain bounds, ending with one wait. Returns a receive error or the
    // handler's error.
    ErrorCode receive();
    // As receive, but never waits: only what has already arrived is taken.
    ErrorCode receiveNow();
    // As receiveNow, but up to maxMessages of what has already arrived, starting none after
    // kMaxDrainMilliseconds: a peer's burst is read in few calls, and it cannot hold the caller.
    ErrorCode receiveWaiting(int maxMessages);
    // The descriptor to poll for incoming messages; -1 when not open.
    int receiveDescriptor() const { return socket_.receiveDescriptor(); }
    // The peers connected at this moment; -1 when not open.
    int currentConnections() const { return socket_.currentConnections(); }

    // Sends held messages while the socket takes them. ENOBUFS when the peer has taken none for the
    // age bound, or the send error that is not EAGAIN; success otherwise, also with messages left.
    ErrorCode flush();
    // The descriptor to poll while messages are held: readable when the socket can take one.
    int sendDescriptor() const { return socket_.sendDescriptor(); }
    // The send descriptor while messages are held, else -1: the one to poll before a flush (a
    // socket that can take a message polls readable all the time).
    int heldSendDescriptor() const { return hasUnsent() ? sendDescriptor() : -1; }
    bool hasUnsent() const;
    std::size_t unsentMessages() const;
    std::size_t unsentBytes() const;
    // When the held messages pass the age bound unless the peer takes one; nothing when none is held.
    std::optional<std::chrono::steady_clock::time_point> unsentExpiry() const;
    // Whether the held messages are past a bound now (flush reports the same).
    bool isUnsentPastBound() const;
    // Drops every held message and says how many there were.
    OutboundQueue::Dropped dropUnsent();

    ErrorCode setReceiveTimeout(int ms);
    ErrorCode setSendTimeout(int ms);
    ErrorCode getReceiveTimeout(int& ms) const;
    ErrorCode close();
    // Without the close pause of NNSocket: for a socket whose peer has gone.
    ErrorCode closeNow();
    // For a socket that binds its own address: see NNSocket::removeSocketFile; rebind binds the
    // own address again after a bind that failed.
    ErrorCode removeSocketFile() const { return socket_.removeSocketFile(); }
    ErrorCode rebind() { return socket_.bind(); }
    ErrorCode closeKeepingAddressFile() { return socket_.closeKeepingAddressFile(); }

private:
    ErrorCode sendText(std::string text);
    ErrorCode queueOrSend(std::string text);
    ErrorCode pastBoundError() const;  // with queueMutex_ held
    ErrorCode receiveMessages(int flags, int maxMessages);
    // Rep sockets drain their queued requests, every other type takes one message per call.
    int ownDrainLimit() const;

    IIPCSocketMessageHandler* handler_;
    NNSocket socket_;
    IPCEndpointType endpointType_;
    int sendFlags_;
    int receiveLimit_ = kMaxReceiveSize;
    std::size_t sendLimit_ = 0;
    mutable std::mutex queueMutex_;
    std::optional<OutboundQueue> queue_;  // guarded by queueMutex_
};

// Whether a send or flush failed because the held messages passed their bounds.
bool isPastHeldBounds(const ErrorCode& error);

}  // namespace Brannor::Velk
