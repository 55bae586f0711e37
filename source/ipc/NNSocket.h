#pragma once

#include "foundation/ErrorCode.h"

#include <optional>
#include <string>

namespace Brannor::Velk {

// The largest message a socket accepts. Every real message is small; a peer that announces a
// larger frame is disconnected (with no limit nanomsg would try to allocate the announced size and
// abort the process when that fails).
inline constexpr int kMaxReceiveSize = 16 * 1024 * 1024;
// The largest message the service's endpoints accept: requests, desktop-app messages, hand-overs and
// update-helper messages are all small, and an unfinished frame costs its announced size in memory.
// The libraries complete a larger request at once as a failure instead of sending it.
inline constexpr int kServiceReceiveLimit = 1024 * 1024;

// Any other value opens a Rep socket.
enum class NNSocketKind : int {
    Bus = 0,
    Rep = 1,
    Req = 2,
    Pair = 3,
    Pull = 4,
    Push = 5,
};

// One nanomsg socket. Every nanomsg failure becomes a logged ErrorCode of NanoMsgErrorCategory.
// Addresses are logical ("ipc://NAME"); bind and connect place the socket file in the private
// runtime folder and refuse everything else.
class NNSocket {
public:
    NNSocket(NNSocketKind kind, std::string address);
    ~NNSocket();
    NNSocket(NNSocket&& other) noexcept;
    NNSocket& operator=(NNSocket&& other) noexcept;
    NNSocket(const NNSocket&) = delete;
    NNSocket& operator=(const NNSocket&) = delete;

    NNSocketKind kind() const { return kind_; }
    const std::string& address() const { return address_; }
    int handle() const { return handle_; }

    // Opens the nanomsg socket and sets its receive size limit (bytes of one message).
    ErrorCode create(int receiveLimit = kMaxReceiveSize);
    // A non-empty address replaces the stored one first; binds the stored address.
    ErrorCode bind(const std::string& address = {});
    // Connects in the background; the stored address is not changed.
    ErrorCode connect(const std::string& address);
    // Pauses 100 ms before closing an open socket that may have a peer; success at once when
    // nothing is open. Where sockets close in the background (SocketCloser.h) the closer thread
    // takes such a socket and pauses instead, and the call returns at once.
    ErrorCode close();
    // Closes without the pause: for a socket whose peer has gone, so nothing waits to leave.
    ErrorCode closeNow();
    // One message of the text's bytes and its terminating NUL. A non-blocking send the socket cannot
    // take now gives EAGAIN (NanoMsgErrorCategory) and logs nothing: see isWouldBlock.
    ErrorCode send(const std::string& text, bool nonBlocking);
    // text is reset, and set to the bytes before the first NUL when a message arrived. A time-out
    // (or EAGAIN with non-zero flags) is success with no text.
    ErrorCode receive(std::optional<std::string>& text, int flags);
    ErrorCode setReceiveTimeout(int ms);
    ErrorCode setSendTimeout(int ms);
    ErrorCode getReceiveTimeout(int& ms) const;
    // The descriptor that polls readable while a message waits (NN_RCVFD); -1 when not open. It
    // belongs to nanomsg: never read, write or close it.
    int receiveDescriptor() const;
    // The descriptor that polls readable while the socket can take a message (NN_SNDFD); -1 when
    // not open. It belongs to nanomsg as the receive descriptor does.
    int sendDescriptor() const;
    // The peers connected at this moment, as nanomsg counts them; -1 when not open or unknown.
    int currentConnections() const;
    // Deletes the socket file of the stored address: another socket can bind the address while
    // this one stays open, reached by nobody new. No file there is no error.
    ErrorCode removeSocketFile() const;
    // Closes without the pause a socket whose file was removed while another socket has bound the
    // address since: nanomsg deletes the file at the address when it closes a bound socket, and
    // that file is now the other socket's, so it is kept through the close.
    ErrorCode closeKeepingAddressFile();
    // Replaces the socket by a new Pair socket for the address, then binds or connects.
    ErrorCode reopenPair(const std::string& address, bool bindFlag);

private:
    NNSocketKind kind_;
    std::string address_;
    int handle_ = -1;
};

// Whether a send failed only because the socket could not take the message at once.
bool isWouldBlock(const ErrorCode& error);

// While one lives on a thread, socket closes on that thread skip their own 100 ms pause: the group
// pauses once when it begins. For closing many sockets at once.
class SharedClosePause {
public:
    SharedClosePause();
    ~SharedClosePause();
    SharedClosePause(const SharedClosePause&) = delete;
    SharedClosePause& operator=(const SharedClosePause&) = delete;
};

}  // namespace Brannor::Velk
