// Peers that try to harm the service: a frame that announces an enormous size, a client that
// sends without pause, texts that would forge log lines.
#include "RawPeer.h"
#include "ServiceTestSupport.h"

#include "ipc/IPCAddress.h"
#include "ipc/NNSocket.h"
#include "ipc/service/ProtocolHandlerReceiverSocket.h"
#include "ipc/service/VelkUpdateHelperSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;
using namespace std::chrono_literals;

namespace {

// Serves as both the client's id and the address of its session endpoint, which is why the session
// peers below name it twice.
const std::string kProduct = "ipc://TestHostileProduct";

TEST(HostilePeerTest, EnormousFrameOnlyDisconnectsThePeerAndTheServiceAnswersTheNextPing) {
    ServiceHarness h;
    ASSERT_TRUE(h.connect(clientData(kProduct, kProductClientType))->connectionSuccesful);
    struct Case {
        std::string address;
        std::uint16_t protocol;
    };
    // The protocol is what the raw peer claims in its own header. It has to fit the endpoint, or
    // nanomsg could end the connection for that reason instead of the size.
    const std::vector<Case> cases = {
        {serviceAddress(), kReqProtocol},
        {guiServiceAddress(), kPairProtocol},
        {kProduct, kPairProtocol},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        RawPeer hostile(c.address, c.protocol);
        ASSERT_TRUE(hostile.valid());
        // Only the frame's head goes out, with a size of 2^62 bytes and no body. The receiver has
        // to decide on the announced size alone.
        ASSERT_TRUE(hostile.announce(std::uint64_t{1} << 62));
        EXPECT_TRUE(hostile.closedByOtherSide(10s, [&] { h.middleware->pumpMessages(); }));
    }

    ScriptedPeer& requester = h.requester(kProduct);
    requester.send("ping", nullptr, serviceAddress());
    std::optional<IPCMessageData> pong = h.pumpUntilReply(requester);
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->messageType, "pingRsp");

    // A pair socket serves one peer at a time, so this message gets through only if the refused
    // peer's place on the session address is free again. The desktop app below checks the same for
    // the GUI address.
    ScriptedPeer session(kProduct, IPCEndpointType::PairConnect, kProduct);
    session.send("openQOR");
    h.pass();
    EXPECT_EQ(h.engine.openDesktopAppCalls, 1);

    ScriptedPeer app("ipc://TestQorvane", IPCEndpointType::PairConnect, guiServiceAddress());
    app.send("connect", {{"protocolVersion", 1}, {"minProtocolVersion", 1}});
    h.pass();
    EXPECT_TRUE(h.engine.state.isGuiConnected);
}

TEST(HostilePeerTest, FrameOverTheServiceLimitIsRefusedOnEveryEndpointAndOneWithinItIsTaken) {
    ServiceHarness h;
    ASSERT_TRUE(h.connect(clientData(kProduct, kProductClientType))->connectionSuccesful);
    // No callback is needed: the frames sent to these two sockets are never completed, so no
    // message can come of them.
    VelkUpdateHelperSocket updateHelper(nullptr);
    ASSERT_FALSE(updateHelper.open().failed());
    ProtocolHandlerReceiverSocket redirect(nullptr);
    ASSERT_FALSE(redirect.open().failed());
    // The middleware's pump is called separately from these two sockets, which the test opened
    // itself. Each has to be received from in turn while the test waits for the close.
    auto pumpAll = [&] {
        h.middleware->pumpMessages();
        updateHelper.receive();
        redirect.receive();
    };
    struct Case {
        std::string address;
        std::uint16_t protocol;
    };
    const std::vector<Case> cases = {
        {serviceAddress(), kReqProtocol},      {guiServiceAddress(), kPairProtocol},
        {kProduct, kPairProtocol},             {updateHelperAddress(), kPairProtocol},
        {redirectAddress(), kPushProtocol},
    };
    // An unfinished frame would hold its announced size for as long as its peer wants.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        RawPeer hostile(c.address, c.protocol);
        ASSERT_TRUE(hostile.valid());
        // One byte over the limit is the smallest size that must be refused, so this pins the
        // bound itself and not just absurd sizes.
        ASSERT_TRUE(hostile.announce(static_cast<std::uint64_t>(kServiceReceiveLimit) + 1));
        EXPECT_TRUE(hostile.closedByOtherSide(3s, pumpAll));
    }

    // The largest real messages are far below the limit.
    ScriptedPeer app("ipc://TestQorvane", IPCEndpointType::PairConnect, guiServiceAddress());
    // The padding stops 4096 bytes short of the limit to leave room for the envelope around it.
    // The whole message is then close to the limit but still within it.
    app.send("loginPressed", {{"padding", std::string(kServiceReceiveLimit - 4096, 'x')}});
    h.pass();
    EXPECT_EQ(h.engine.loginPressedCalls, 1);
    ScriptedPeer& requester = h.requester(kProduct);
    requester.send("ping", nullptr, serviceAddress());
    ASSERT_TRUE(h.pumpUntilReply(requester));
}

TEST(HostilePeerTest, ClientPingingBackToBackDoesNotStarveTheOtherSockets) {
    ServiceHarness h;
    ASSERT_TRUE(h.connect(clientData(kProduct, kProductClientType))->connectionSuccesful);
    ScriptedPeer& pinger = h.requester("ipc://TestPinger");
    ScriptedPeer app("ipc://TestQorvane", IPCEndpointType::PairConnect, guiServiceAddress());
    ScriptedPeer session(kProduct, IPCEndpointType::PairConnect, kProduct);

    // The pinger sends its next request as soon as the answer is in, for 60 s at most.
    std::atomic<bool> stop{false};
    // Set when the 60 s are over. Both waiting loops below also watch it, so a starved service
    // makes the test fail instead of hang.
    std::atomic<bool> ranOut{false};
    std::atomic<int> answers{0};
    // This thread touches only the pinger and the atomics. The harness is driven from the test's
    // thread alone.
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

    // Sent only after 20 answers, when the pinger is in full swing, so both messages have to
    // compete with a request socket that is busy again and again.
    app.send("connect", {{"protocolVersion", 1}, {"minProtocolVersion", 1}});
    session.send("openQOR");
    while ((!h.engine.state.isGuiConnected || h.engine.openDesktopAppCalls == 0) && !ranOut) h.pass(100ms);
    // The passes have to go on after the stop and before the join. The thread may be inside next,
    // and without a pass to answer it, it would sit there for up to 5 s.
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
    // Peer text reaches the log by three routes, each tried once: the client's name here, the
    // sender's address in the ping, and the message type from the desktop app.
    ASSERT_TRUE(h.connect(clientData(kProduct, kProductClientType, "App\ninfo|forged\r"))->connectionSuccesful);

    ScriptedPeer& stranger = h.requester("ipc://Stranger\ninfo|forged");
    stranger.send("ping", nullptr, serviceAddress());
    ASSERT_TRUE(h.pumpUntilReply(stranger));

    ScriptedPeer app("ipc://TestQorvane", IPCEndpointType::PairConnect, guiServiceAddress());
    app.send("bogus\x1b[2J\nforged");
    h.pass();

    // Control characters must appear in escaped form: a line feed becomes a backslash and an n,
    // and the escape character becomes \x1b. Printable text such as the bar stays as it was, since
    // without a line break it cannot start an entry.
    EXPECT_TRUE(h.log.contains("info|Client connected: App\\ninfo|forged\\r [" + kProduct + "]"));
    EXPECT_TRUE(h.log.contains("info|ping received: from ipc://Stranger\\ninfo|forged, sending response"));
    EXPECT_TRUE(h.log.contains("warning|Unknown message type bogus\\x1b[2J\\nforged"));
    // Looks through all logged lines, so a raw control character also fails the test in a line
    // that the checks above do not name.
    for (const std::string& line : h.log.lines()) {
        EXPECT_EQ(line.find_first_of("\r\n\x1b"), std::string::npos) << line;
    }
}

}  // namespace
