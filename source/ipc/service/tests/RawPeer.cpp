/*
 * Speaks nanomsg's stream framing by hand over plain Unix sockets, so that tests can do what the
 * library would not: announce a size without a body, stop halfway, or leave right after the
 * handshake. A RawPeer connects and sends its protocol header on construction; after that a
 * message is a head with the size, followed by the body. Callers check valid() before they send.
 * The free functions build on this for whole scenarios, such as many peers with unfinished frames.
 */
#include "RawPeer.h"

#include "ServiceTestSupport.h"
#include "ipc/IPCAddress.h"

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace Brannor::Velk::Testing {
namespace {

// Returns a connected descriptor that the caller owns, or -1 if the address has no socket path or
// a call fails.
int connectUnix(const std::string& logicalAddress) {
    const std::optional<std::string> path = socketFilePath(logicalAddress, runtimeFolder());
    if (!path) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure is zeroed and the last byte is left out of the copy, so the path stays
    // NUL-terminated.
    std::strncpy(address.sun_path, path->c_str(), sizeof address.sun_path - 1);
    // Close-on-exec keeps child processes from inheriting the descriptor, which would hold the
    // connection open after this side has closed it.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // A send that the service never takes ends instead of hanging the test.
    timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    return fd;
}

// Fills from the last byte backwards, lowest bits first. A size of 2^62 in 8 bytes becomes 0x40
// followed by seven zero bytes.
void putBigEndian(unsigned char* out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, value >>= 8) out[i] = static_cast<unsigned char>(value & 0xff);
}

}  // namespace

// Drops the descriptor if the header cannot be sent, so valid() covers both the connect and this
// side of the handshake. The other side's header is left unread.
RawPeer::RawPeer(const std::string& logicalAddress, std::uint16_t protocol) : fd_(connectUnix(logicalAddress)) {
    unsigned char header[8] = {0x00, 'S', 'P', 0x00, 0, 0, 0, 0};
    putBigEndian(header + 4, protocol, 2);
    if (fd_.valid() && !sendAll(header, sizeof header)) fd_.reset();
}

bool RawPeer::sendAll(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // A stream socket may take only part of the data, hence the loop. MSG_NOSIGNAL turns a
        // write to a closed connection into an error; a SIGPIPE would end the test process.
        const ssize_t sent = ::send(fd_.get(), bytes, size, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool RawPeer::announce(std::uint64_t size) {
    unsigned char header[9] = {0x01};  // a message, then its size
    putBigEndian(header + 1, size, 8);
    return sendAll(header, sizeof header);
}

bool RawPeer::sendMessage(const std::string& bytes) { return announce(bytes.size()) && sendBody(bytes); }

bool RawPeer::sendBody(const std::string& bytes) { return sendAll(bytes.data(), bytes.size()); }

// Closes only the sending direction: the service can still read what was sent and then sees the
// end of the stream.
void RawPeer::stopSending() { ::shutdown(fd_.get(), SHUT_WR); }

// Each round waits up to 20 ms for data and then runs the pump, so a service on the test's own
// thread can go on working. End of stream and a receive error such as a reset both count as
// closed.
bool RawPeer::closedByOtherSide(std::chrono::milliseconds limit, const std::function<void()>& pump) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd entry{fd_.get(), POLLIN, 0};
        if (poll(&entry, 1, 20) == 1) {
            // nanomsg's own protocol header and any replies come first.
            if (::recv(fd_.get(), buffer, sizeof buffer, 0) <= 0) return true;
        }
        if (pump) pump();
    }
    return false;
}

// Waits for the other side's full 8-byte header before sending its own, then closes at once as fd
// goes out of scope. The handshake thus completes for a peer that is already leaving. Failures are
// not reported.
void hitAndRun(const std::string& logicalAddress, std::uint16_t protocol) {
    UniqueFd fd(connectUnix(logicalAddress));
    if (!fd.valid()) return;
    unsigned char theirs[8];
    pollfd entry{fd.get(), POLLIN, 0};
    if (poll(&entry, 1, 1000) != 1 || ::recv(fd.get(), theirs, sizeof theirs, MSG_WAITALL) != sizeof theirs) return;
    unsigned char header[8] = {0x00, 'S', 'P', 0x00, 0, 0, 0, 0};
    putBigEndian(header + 4, protocol, 2);
    ::send(fd.get(), header, sizeof header, MSG_NOSIGNAL);
}

std::optional<int> hitAndRunUntilCountedForGood(const std::string& logicalAddress,
                                                const std::function<int()>& connections, int maxPeers) {
    // A single look that finds no connection clears the peer. Only a count that stays above zero
    // for 50 looks, about 100 ms, is taken as lasting.
    auto countsAConnectionThatHasGone = [&connections] {
        for (int look = 0; look < 50; ++look) {
            if (connections() == 0) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    };
    // The result is the number of the peer whose connection stayed counted, starting at 1, or
    // nothing if all maxPeers were cleared.
    for (int peer = 1; peer <= maxPeers; ++peer) {
        hitAndRun(logicalAddress, kPairProtocol);
        if (countsAConnectionThatHasGone()) return peer;
    }
    return std::nullopt;
}

bool closesPeersAfterHandshake(const std::string& logicalAddress, std::uint16_t protocol,
                               std::chrono::milliseconds limit) {
    RawPeer probe(logicalAddress, protocol);
    // False can also mean that the probe could not connect or send its header.
    return probe.valid() && probe.closedByOtherSide(limit);
}

std::vector<std::unique_ptr<RawPeer>> peersWithUnfinishedFrames(int count, std::uint64_t announced) {
    // One byte short of the announced size, so the frame never completes. The size must be at
    // least 1.
    const std::string body(announced - 1, 'x');
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < count; ++i) {
        const bool onRequestSocket = i % 2 == 0;
        auto peer = std::make_unique<RawPeer>(onRequestSocket ? serviceAddress() : redirectAddress(),
                                              onRequestSocket ? kReqProtocol : kPushProtocol);
        // A receiver that refuses the size closes the connection, and the body's send fails.
        if (peer->valid() && peer->announce(announced)) peer->sendBody(body);
        // Refused peers are kept too, so the result always has count entries. The connections stay
        // open for as long as the caller holds the vector.
        peers.push_back(std::move(peer));
    }
    return peers;
}

std::string rawRequest(std::uint32_t requestID, const std::string& envelope) {
    unsigned char id[4];
    // The top bit marks the request id as the last entry of nanomsg's routing header; id 1 is sent
    // as 80 00 00 01. The string below is built with an explicit length because these bytes may be
    // zero.
    putBigEndian(id, requestID | 0x80000000u, 4);
    return std::string(reinterpret_cast<const char*>(id), sizeof id) + envelope + '\0';
}

}  // namespace Brannor::Velk::Testing
