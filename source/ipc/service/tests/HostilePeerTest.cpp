// Peers that try to harm the service: a frame that announces an enormous size, a client that
// sends without pause, texts that would forge log lines.
#include "ServiceTestSupport.h"

#include "foundation/UniqueFd.h"
#include "ipc/IPCAddress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;
using namespace std::chrono_literals;

namespace {

const std::string kProduct = "ipc://TestHostileProduct";

// nanomsg's protocol numbers of the peer a hostile process claims to be.
constexpr std::uint16_t kPairProtocol = 16;
constexpr std::uint16_t kReqProtocol = 48;

// Connects to the socket file of a logical address as a plain Unix socket; -1 on failure.
int connectRaw(const std::string& logicalAddress) {
    std::string mapped;
    if (mapIPCAddressToSocketPath(logicalAddress, runtimeFolder(), mapped) != 0) return -1;
    const std::string path = mapped.substr(std::strlen("ipc://"));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The protocol header and then one message header announcing 2^62 bytes: 17 bytes in all.
bool sendHostileFrame(int fd, std::uint16_t protocol) {
    unsigned char bytes[17] = {0x00, 'S', 'P', 0x00, static_cast<unsigned char>(protocol >> 8),
                               static_cast<unsigned char>(protocol & 0xff), 0, 0, 0x01, 0x40, 0, 0, 0, 0, 0, 0, 0};
    return ::send(fd, bytes, sizeof bytes, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof bytes);
}

// Whether the other side closes the connection within the limit, pumping the service meanwhile.
bool closedByService(int fd, ServiceHarness& h, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[64];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 50) == 1) {
            const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) return true;  // nanomsg's own protocol header comes first
        }
        h.middleware->pumpMessages();
    }
    return false;
}

TEST(HostilePeerTest, EnormousFrameOnlyDisconnectsThePeerAndTheServiceAnswersTheNextPing) {
    ServiceHarness h;
    ASSERT_TRUE(h.connect(clientData(kProduct, kProductClientType))->connectionSuccesful);
    struct Case {
        std::string address;
        std::uint16_t protocol;
    };
    const std::vector<Case> cases = {
        {serviceAddress(), kReqProtocol},
        {guiServiceAddress(), kPairProtocol},
        {kProduct, kPairProtocol},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        UniqueFd hostile(connectRaw(c.address));
        ASSERT_GE(hostile.get(), 0);
        ASSERT_TRUE(sendHostileFrame(hostile.get(), c.protocol));
        EXPECT_TRUE(closedByService(hostile.get(), h, 10s));
    }

    ScriptedPeer& requester = h.requester(kProduct);
    requester.send("ping", nullptr, serviceAddress());
    std::optional<IPCMessageData> pong = h.pumpUntilReply(requester);
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->messageType, "pingRsp");

    ScriptedPeer session(kProduct, IPCEndpointType::PairConnect, kProduct);
    session.send("openQOR");
    h.pass();
    EXPECT_EQ(h.engine.openDesktopAppCalls, 1);

    ScriptedPeer app("ipc://TestQorvane", IPCEndpointType::PairConnect, guiServiceAddress());
    app.send("connect", {{"protocolVersion", 1}, {"minProtocolVersion", 1}});
    h.pass();
    EXPECT_TRUE(h.engine.state.isGuiConnected);
}

TEST(HostilePeerTest, ClientPingingBackToBackDoesNotStarveTheOtherSockets) {
    ServiceHarness h;
    ASSERT_TRUE(h.connect(clientData(kProduct, kProductClientType))->connectionSuccesful);
    ScriptedPeer& pinger = h.requester("ipc://TestPinger");
    ScriptedPeer app("ipc://TestQorvane", IPCEndpointType::PairConnect, guiServiceAddress());
    ScriptedPeer session(kProduct, IPCEndpointType::PairConnect, kProduct);

    // The pinger sends its next request as soon as the answer is in, for 60 s at most.
    std::atomic<bool> stop{false};
    std::atomic<bool> ranOut{false};
    std::atomic<int> answers{0};
    std::thread pinging([&] {
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (!stop) {
            if (std::chrono::steady_clock::now() >= end) {
                ranOut = true;
                return;
            }
            pinger.send("ping", nullptr, serviceAddress());
            if (pinger.next(5s)) ++answers;
        }
    });
    while (answers < 20 && !ranOut) h.pass(100ms);

    app.send("connect", {{"protocolVersion", 1}, {"minProtocolVersion", 1}});
    session.send("openQOR");
    while ((!h.engine.state.isGuiConnected || h.engine.openDesktopAppCalls == 0) && !ranOut) h.pass(100ms);
    stop = true;
    // Its last request may wait for an answer.
    for (int round = 0; round < 20 && pinging.joinable(); ++round) h.pass(100ms);
    pinging.join();

    EXPECT_FALSE(ranOut) << "the pings held the loop until the pinger stopped";
    EXPECT_TRUE(h.engine.state.isGuiConnected);
    EXPECT_EQ(h.engine.openDesktopAppCalls, 1);
}

TEST(HostilePeerTest, PeerTextsCannotForgeLogLines) {
    ServiceHarness h;
    ASSERT_TRUE(h.connect(clientData(kProduct, kProductClientType, "App\ninfo|forged\r"))->connectionSuccesful);

    ScriptedPeer& stranger = h.requester("ipc://Stranger\ninfo|forged");
    stranger.send("ping", nullptr, serviceAddress());
    ASSERT_TRUE(h.pumpUntilReply(stranger));

    ScriptedPeer app("ipc://TestQorvane", IPCEndpointType::PairConnect, guiServiceAddress());
    app.send("bogus\x1b[2J\nforged");
    h.pass();

    EXPECT_TRUE(h.log.contains("info|Client connected: App\\ninfo|forged\\r [" + kProduct + "]"));
    EXPECT_TRUE(h.log.contains("info|ping received: from ipc://Stranger\\ninfo|forged, sending response"));
    EXPECT_TRUE(h.log.contains("warning|Unknown message type bogus\\x1b[2J\\nforged"));
    for (const std::string& line : h.log.lines()) {
        EXPECT_EQ(line.find_first_of("\r\n\x1b"), std::string::npos) << line;
    }
}

}  // namespace
