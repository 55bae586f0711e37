#pragma once

#include <optional>
#include <string>
#include <unordered_map>

namespace Brannor::Velk {

// The connections that this process's bound Unix sockets have accepted, counted from the
// descriptors themselves. nanomsg's own count (NNSocket::currentConnections) can keep a connection
// that has gone: when a peer closes within about a tenth of a millisecond of finishing the
// protocol-header exchange, nanomsg leaves the pipe attached although it has closed its
// descriptor. The count then stays at 1 for good, and a Pair socket closes every later peer right
// after its handshake, since its one pipe is taken. No descriptor stays behind, so this census is
// not fooled.
class SocketPeerCensus {
public:
    // One walk over the process's descriptors. A census that could not be taken knows nothing.
    static SocketPeerCensus take();

    bool known() const { return known_; }
    // The connections, whose peer has not hung up, accepted at the socket that this process has
    // bound at a logical "ipc://NAME" address (mapped as bind maps it). Nothing when no socket of
    // this process listens there, or the census is not known.
    std::optional<int> peersAt(const std::string& logicalAddress) const;

private:
    struct Endpoint {
        bool listening = false;
        int peers = 0;
    };

    bool known_ = false;
    std::string runtimeFolder_;
    std::unordered_map<std::string, Endpoint> bySocketPath_;
};

}  // namespace Brannor::Velk
