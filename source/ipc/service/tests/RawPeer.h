#pragma once

#include "foundation/UniqueFd.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Brannor::Velk::Testing {

// nanomsg's protocol numbers of the peer a hostile process claims to be.
inline constexpr std::uint16_t kPairProtocol = 16;
inline constexpr std::uint16_t kReqProtocol = 48;
inline constexpr std::uint16_t kPushProtocol = 80;

// A hostile peer: a plain Unix socket on the socket file of a logical address, speaking just
// enough of nanomsg's framing to announce messages and send them or not.
class RawPeer {
public:
    // Connects and sends the protocol header; valid() tells whether both worked.
    RawPeer(const std::string& logicalAddress, std::uint16_t protocol);

    bool valid() const { return fd_.valid(); }
    int fd() const { return fd_.get(); }
    // A message header announcing the size, without the message.
    bool announce(std::uint64_t size);
    // One whole message of these bytes.
    bool sendMessage(const std::string& bytes);
    // Bytes of a message announced before; false once the other side has closed.
    bool sendBody(const std::string& bytes);
    // Shuts the sending half: the other side reads what was sent, then the end of the connection.
    void stopSending();
    // Whether the other side closes the connection within the limit, calling pump meanwhile.
    bool closedByOtherSide(std::chrono::milliseconds limit, const std::function<void()>& pump = {});

private:
    bool sendAll(const void* data, std::size_t size);

    UniqueFd fd_;
};

// A peer that waits for the endpoint's protocol header, sends its own and closes at once. Now and
// then nanomsg misses such a close and keeps counting the connection (SocketPeerCensus.h).
void hitAndRun(const std::string& logicalAddress, std::uint16_t protocol);
// Hit-and-run peers at a Pair endpoint, one after another, until nanomsg keeps counting one: the
// endpoint's count (connections) still shows it a tenth of a second after it left, where nanomsg
// drops a peer that has gone within a millisecond or so. How many peers that took; nothing when
// every one of maxPeers was seen leaving.
std::optional<int> hitAndRunUntilCountedForGood(const std::string& logicalAddress,
                                                const std::function<int()>& connections, int maxPeers = 5000);
// Whether the endpoint closes a new peer within the limit of its handshake, as a Pair socket does
// while it has a pipe already.
bool closesPeersAfterHandshake(const std::string& logicalAddress, std::uint16_t protocol,
                               std::chrono::milliseconds limit);

// Peers that each announce a message of the size and send all of it but the last byte, in turn on
// the request socket and on the hand-over socket (both take many senders). They stay connected.
std::vector<std::unique_ptr<RawPeer>> peersWithUnfinishedFrames(int count, std::uint64_t announced);

// A request of a REQ peer: nanomsg's request ID before the envelope.
std::string rawRequest(std::uint32_t requestID, const std::string& envelope);

}  // namespace Brannor::Velk::Testing
