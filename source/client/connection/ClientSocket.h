#pragma once

#include "client/connection/IClientSocketCallback.h"
#include "foundation/ErrorCode.h"
#include "ipc/IIPCSocketMessageHandler.h"
#include "ipc/IPCSocket.h"
#include "ipc/PayloadRecords.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace Brannor::Velk {

// Success while a request whose texts (with the sender address) take this many bytes can still be
// taken by the service. From the texts alone, before anything is written: escaping only adds.
ErrorCode checkRequestTextSize(std::size_t textBytes);

// The client's session socket: a PAIR socket connected to the one the service bound at the
// client's own address. Sends are one-way and never wait: what the socket cannot take at once
// (the service is busy, or the socket has not connected yet) is held in order and sent by the
// session's thread (SessionIoThread). A send fails at once only when the service has gone from
// the socket, when the message is larger than the service accepts, or when the held messages are
// past their bounds (ENOBUFS).
class ClientSocket final : public IIPCSocketMessageHandler {
public:
    ClientSocket(const std::string& senderID, IClientSocketCallback& callback);

    ErrorCode open();
    // Whether the socket had its service and has lost it. Each call that finds the service there
    // remembers it: until one has, the session's thread watches the send descriptor, which turns
    // readable as the service connects.
    bool lostService() const;
    bool sawService() const { return sawService_; }
    ErrorCode sendOpenQOR();
    ErrorCode sendDownloadAtrionContent(const AtrionContentRequest& request);
    ErrorCode sendCheckUpdateAvailable(const VersionCheckRequest& request);
    // Hands what has arrived to the callback, at most max messages; never waits (IPCSocket).
    ErrorCode receiveWaiting(int max) { return socket_.receiveWaiting(max); }

    // The held messages (IPCSocket).
    ErrorCode flush() { return socket_.flush(); }
    bool hasUnsent() const { return socket_.hasUnsent(); }
    std::optional<std::chrono::steady_clock::time_point> unsentExpiry() const { return socket_.unsentExpiry(); }
    OutboundQueue::Dropped dropUnsent() { return socket_.dropUnsent(); }
    int receiveDescriptor() const { return socket_.receiveDescriptor(); }
    int sendDescriptor() const { return socket_.sendDescriptor(); }

    ErrorCode handleMessage(const IPCMessageData& message) override;

private:
    static ErrorCode noService();
    template <typename Record> ErrorCode sendRequest(const char* messageType, const Record& request, std::size_t textBytes);

    IClientSocketCallback& callback_;
    IPCSocket socket_;
    mutable std::atomic<bool> sawService_{false};
};

}  // namespace Brannor::Velk
