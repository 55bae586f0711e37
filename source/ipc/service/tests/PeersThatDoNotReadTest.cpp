// Peers that stop taking what the service sends them, or leave before the answer: no send holds
// the service's only thread, what a peer cannot take at once is held in order until it reads
// again, and only a peer whose held messages pass their bounds, or have had no connection to go
// to for the grace, is taken for gone, once, with one line. A normal peer after it is served at once.
#include "ChildProcess.h"
#include "RawPeer.h"
#include "ServiceTestSupport.h"

#include "ipc/IPCAddress.h"
#include "ipc/IPCMessage.h"
#include "ipc/service/VelkServiceGuiSocket.h"
#include "ipc/service/VelkUpdateHelperSocket.h"

#include <gtest/gtest.h>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const nlohmann::json kConnect = {{"protocolVersion", 1}, {"minProtocolVersion", 1}};
const std::string kApp = "ipc://TestQorvane";
const std::string kProduct = "ipc://TestCarefulProduct";
// A send that waits costs a whole second; one that does not, microseconds.
constexpr auto kNoWait = 500ms;
// A message of this size passes the 8 MiB bound after a few dozen.
constexpr std::size_t kLargeMessageBytes = 256 * 1024;

// A whole message of a raw peer: the envelope and its NUL.
std::string envelope(const std::string& type, const nlohmann::json& payload) {
    return serializeIPCEnvelope(kApp, "", type, payload) + '\0';
}

template <typename Action>
Clock::duration timed(Action action) {
    const auto start = Clock::now();
    action();
    return Clock::now() - start;
}

nlohmann::json versionCheck(const std::string& sender, int requestID) {
    return {{"platform", "linux"}, {"version", "1.0"}, {"value", "{guid}"}, {"requestID", requestID},
            {"senderID", sender}};
}

class PeersThatDoNotReadTest : public ::testing::Test {
protected:
    void connectApp(ScriptedPeer& app) {
        app.send("connect", kConnect);
        ASSERT_TRUE(h.passUntil([&] { return h.engine.state.isGuiConnected; }));
    }

    // The service's side has seen every desktop-app connection end.
    void waitUntilAppLeft() {
        ASSERT_TRUE(h.passUntil([&] { return h.middleware->desktopAppPeers() == 0; }));
    }

    // A desktop app that connects now and is answered at once.
    void expectNewAppServed() {
        waitUntilAppLeft();
        ScriptedPeer app(kApp, IPCEndpointType::PairConnect, guiServiceAddress());
        app.send("connect", kConnect);
        // An answer held for the peer before it may come first: harmless to an app.
        std::optional<IPCMessageData> answer;
        ASSERT_TRUE(h.passUntil([&] {
            do answer = app.next(0ms);
            while (answer && answer->messageType == "pingRsp");
            return answer.has_value();
        }));
        EXPECT_EQ(answer->messageType, "connectResponse");
        app.send("ping");
        h.pass();
        answer = app.next(0ms);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->messageType, "pingRsp");
    }

    void expectProductServed() {
        ScriptedPeer& product = h.requester(kProduct);
        product.send("ping", nullptr, serviceAddress());
        std::optional<IPCMessageData> answer = h.pumpUntilReply(product, 2);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->messageType, "pingRsp");
    }

    // A runtime client whose first request the service has handled; its session's result handle.
    std::shared_ptr<BrannorRuntime::IRuntimeServiceClient> connectRuntimeClient(const std::string& id,
                                                                                ScriptedPeer& client) {
        const std::size_t before = h.runtime.versionRequests.size();
        client.send("checkUpdateAvailable", versionCheck(id, 1));
        EXPECT_TRUE(h.passUntil([&] { return h.runtime.versionRequests.size() > before; }));
        for (const auto& session : h.runtime.sessions)
            if (session.senderID == id) return session.client;
        ADD_FAILURE() << "no session of " << id;
        return nullptr;
    }

    ServiceHarness h;
};

TEST_F(PeersThatDoNotReadTest, DesktopAppThatDoesNotReadForAWhileGetsEveryAnswerInOrder) {
    ScriptedPeer app(kApp, IPCEndpointType::PairConnect, guiServiceAddress());
    connectApp(app);
    ASSERT_TRUE(app.next());  // connectResponse

    // Far more answers than its socket buffers hold, while it reads none of them.
    constexpr int kPings = 3000;
    Clock::duration longestPass{};
    for (int i = 0; i < kPings; ++i) {
        ASSERT_FALSE(app.send("ping").failed());
        longestPass = std::max(longestPass, timed([&] { h.pass(1s); }));
    }
    EXPECT_FALSE(h.engine.gui->internetStatus(false).failed());
    EXPECT_FALSE(h.engine.gui->loginStatusChanged({}).failed());
    EXPECT_LT(longestPass, kNoWait);
    EXPECT_EQ(h.engine.guiDisconnectedCalls, 0);
    EXPECT_EQ(h.log.countContaining("taken for gone"), 0u);
    expectProductServed();

    // It reads again: every answer arrives, in order, as the service's passes hand them over.
    std::vector<std::string> types;
    const auto deadline = Clock::now() + 60s;
    while (types.size() < kPings + 2 && Clock::now() < deadline) {
        if (std::optional<IPCMessageData> message = app.next(0ms))
            types.push_back(message->messageType);
        else
            h.pass(100ms);
    }
    ASSERT_EQ(types.size(), kPings + 2u);
    EXPECT_EQ(std::count(types.begin(), types.end() - 2, "pingRsp"), kPings);
    EXPECT_EQ(types[kPings], "internetStatus");
    EXPECT_EQ(types[kPings + 1], "loginStatusChanged");
    EXPECT_TRUE(h.engine.state.isGuiConnected);
    EXPECT_EQ(h.log.countContaining("taken for gone"), 0u);
}

TEST_F(PeersThatDoNotReadTest, DesktopAppThatNeverReadsIsTakenForGoneAtTheBoundOnce) {
    {
        ScriptedPeer app(kApp, IPCEndpointType::PairConnect, guiServiceAddress());
        connectApp(app);
        HollinUIState state;
        state.coreState.userLoginInfo.username = std::string(kLargeMessageBytes, 'a');
        int taken = 0;
        Clock::duration longest{};
        ErrorCode result;
        for (; taken < 100; ++taken) {
            longest = std::max(longest, timed([&] { result = h.engine.gui->loginStatusChanged(state); }));
            if (result.failed()) break;
        }
        ASSERT_TRUE(result.failed()) << "never taken for gone";
        // All that fits the bound was taken: an app that reads again would have had it.
        EXPECT_GE(taken, static_cast<int>(OutboundBounds{}.maxBytes / (kLargeMessageBytes + 1024)));
        EXPECT_LT(longest, kNoWait);
        EXPECT_EQ(h.log.countContaining("warning|Desktop app does not take its messages: taken for gone, "), 1u);
        EXPECT_EQ(h.log.countContaining("taken for gone"), 1u);
        EXPECT_EQ(h.engine.guiDisconnectedCalls, 1);
        EXPECT_FALSE(h.engine.state.isGuiConnected);
        EXPECT_TRUE(h.middleware->exitDeadline());

        // Not connected any more: nothing is tried, nothing more is said.
        EXPECT_FALSE(h.engine.gui->loginStatusChanged(state).failed());
        h.pass(100ms);
        EXPECT_EQ(h.log.countContaining("taken for gone"), 1u);
        EXPECT_EQ(h.engine.guiDisconnectedCalls, 1);
        expectProductServed();
    }
    expectNewAppServed();
}

TEST_F(PeersThatDoNotReadTest, DesktopAppThatLeftIsTakenForGoneOnceAfterTheGrace) {
    struct Case {
        const char* name;
        std::function<ErrorCode()> send;
    };
    const std::vector<Case> cases = {
        {"updatenotificationstate", [&] { return h.engine.gui->updateNotificationState({}); }},
        {"retryPendingConsumesResponse", [&] { return h.engine.gui->retryPendingConsumesResponse(); }},
        {"loginPressedResponse", [&] { return h.engine.gui->loginPressedResponse(); }},
        {"loginInProgress", [&] { return h.engine.gui->loginInProgress(); }},
    };
    const std::string line = "warning|Desktop app has had no connection for " +
                             std::to_string(kDesktopAppPeerlessGraceSeconds) +
                             "s: taken for gone, 1 held messages (";
    std::size_t round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        const int before = h.engine.guiDisconnectedCalls;
        {
            ScriptedPeer app(kApp, IPCEndpointType::PairConnect, guiServiceAddress());
            connectApp(app);
        }
        waitUntilAppLeft();
        ErrorCode result;
        EXPECT_LT(timed([&] { result = c.send(); }), kNoWait);
        EXPECT_FALSE(result.failed()) << "held for the app";

        h.middleware->pumpMessages();  // the first look finds no connection
        h.clock.advanceSeconds(kDesktopAppPeerlessGraceSeconds - 1);
        h.middleware->pumpMessages();
        EXPECT_EQ(h.engine.guiDisconnectedCalls, before) << "within the grace";
        h.clock.advanceSeconds(1);
        h.middleware->pumpMessages();
        EXPECT_EQ(h.log.countContaining(line), round);
        EXPECT_EQ(h.engine.guiDisconnectedCalls, before + 1);
        EXPECT_TRUE(h.middleware->exitDeadline());

        // Not connected any more: nothing is tried, nothing reaches the engine again.
        EXPECT_FALSE(h.engine.gui->loginStatusChanged({}).failed());
        h.engine.gui->loginInProgress();
        h.clock.advanceSeconds(kDesktopAppPeerlessGraceSeconds);
        h.middleware->pumpMessages();
        EXPECT_EQ(h.engine.guiDisconnectedCalls, before + 1);
        EXPECT_EQ(h.log.countContaining(line), round);
    }
    expectNewAppServed();
}

TEST_F(PeersThatDoNotReadTest, DesktopAppPingingAndLeavingCostsNoWait) {
    {
        // It leaves right behind its ping: the service takes the ping, and the connection is gone
        // by the time of the answer.
        RawPeer app(guiServiceAddress(), kPairProtocol);
        ASSERT_TRUE(app.valid());
        ASSERT_TRUE(app.sendMessage(envelope("connect", kConnect)));
        ASSERT_TRUE(h.passUntil([&] { return h.engine.state.isGuiConnected; }));
        ASSERT_TRUE(app.sendMessage(envelope("ping", nullptr)));
        app.stopSending();
        EXPECT_LT(timed([&] { h.pass(); }), kNoWait);
    }
    EXPECT_TRUE(h.log.contains("info|ping received: from " + kApp + ", sending response"));
    expectProductServed();
    expectNewAppServed();
}

TEST_F(PeersThatDoNotReadTest, RuntimeClientThatNeverReadsIsTakenForGoneAtTheBoundOnce) {
    const std::string id = "ipc://TestRuntimeDeaf";
    ASSERT_TRUE(h.connect(clientData(id, kRuntimeClientType))->connectionSuccesful);
    ScriptedPeer client(id, IPCEndpointType::PairConnect, id);
    const std::shared_ptr<BrannorRuntime::IRuntimeServiceClient> handle = connectRuntimeClient(id, client);
    ASSERT_TRUE(handle);

    // As many results as 3000 requests bring, none read: all are held.
    VersionCheckResult version;
    version.majorVersion = "2.0";
    Clock::duration longest{};
    for (int requestID = 0; requestID < 3000; ++requestID) {
        version.requestID = requestID;
        longest = std::max(longest, timed([&] { EXPECT_FALSE(handle->onVersionCheckResult(version).failed()); }));
        if (requestID % 100 == 0) h.pass(0ms);
    }
    EXPECT_EQ(h.log.countContaining("taken for gone"), 0u);

    // Far larger results until the bound: the first one past it is refused.
    AtrionContentDownloadResult content;
    content.success = true;
    content.value = std::string(kLargeMessageBytes, '/');
    ErrorCode result;
    for (int attempt = 0; attempt < 100 && !result.failed(); ++attempt)
        longest = std::max(longest, timed([&] { result = handle->onAtrionContentDownloadResult(content); }));
    ASSERT_TRUE(result.failed());
    EXPECT_LT(longest, kNoWait);
    const std::string line = "warning|Runtime client " + id + " does not take its results: taken for gone, ";
    EXPECT_EQ(h.log.countContaining(line), 1u);
    EXPECT_EQ(h.log.countContaining("held messages"), 1u);

    // Later results fail at once, with no further line; the session ends at the next pass.
    EXPECT_LT(timed([&] { EXPECT_TRUE(handle->onVersionCheckResult(version).failed()); }), kNoWait);
    h.middleware->pumpMessages();
    EXPECT_EQ(h.runtime.disconnects.back(), id);
    EXPECT_EQ(h.middleware->runtimeSessionCount(), 0u);
    EXPECT_TRUE(h.middleware->exitDeadline());
    EXPECT_EQ(h.log.countContaining("held messages"), 1u);

    // A runtime client after it gets its result.
    const std::string next = "ipc://TestRuntimeAfter";
    ASSERT_TRUE(h.connect(clientData(next, kRuntimeClientType))->connectionSuccesful);
    ScriptedPeer nextClient(next, IPCEndpointType::PairConnect, next);
    const std::shared_ptr<BrannorRuntime::IRuntimeServiceClient> nextHandle = connectRuntimeClient(next, nextClient);
    ASSERT_TRUE(nextHandle);
    version.requestID = 7;
    EXPECT_FALSE(nextHandle->onVersionCheckResult(version).failed());
    std::optional<IPCMessageData> answer = nextClient.next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->messageType, "checkUpdateAvailableResponse");
}

TEST_F(PeersThatDoNotReadTest, RuntimeClientKilledHasItsHeldResultsDroppedWithItsSession) {
    const std::string id = "ipc://TestVanishingRuntime";
    ASSERT_TRUE(h.connect(clientData(id, kRuntimeClientType))->connectionSuccesful);
    ChildProcess client(buildPath("source/ipc/service/tests/ipcservice_runtime_peer"), {id});
    ASSERT_TRUE(client.started());
    ASSERT_EQ(client.readLine(10s), "sent");
    ASSERT_TRUE(h.passUntil([&] { return !h.runtime.versionRequests.empty(); }, 10s));
    ASSERT_EQ(h.runtime.sessions.size(), 1u);
    std::shared_ptr<BrannorRuntime::IRuntimeServiceClient> handle = h.runtime.sessions[0].client;
    client.kill();
    ASSERT_TRUE(h.passUntil([&] { return h.middleware->sessionPeers(id) == 0; }));

    // Held for the client, which may come back within the grace.
    VersionCheckResult result;
    for (int requestID = 0; requestID < 5; ++requestID) {
        result.requestID = requestID;
        EXPECT_LT(timed([&] { EXPECT_FALSE(handle->onVersionCheckResult(result).failed()); }), kNoWait);
    }
    EXPECT_EQ(h.log.countContaining("taken for gone"), 0u);

    h.clock.advanceSeconds(kSessionPeerCheckSeconds);
    h.middleware->pumpMessages();
    h.clock.advanceSeconds(kPeerlessSessionGraceSeconds);
    h.middleware->pumpMessages();
    EXPECT_EQ(h.middleware->runtimeSessionCount(), 0u);
    ASSERT_FALSE(h.runtime.disconnects.empty());
    EXPECT_EQ(h.runtime.disconnects.back(), id);
    EXPECT_TRUE(h.log.contains("info|Runtime client " + id + " has had no connection to its session for " +
                               std::to_string(kPeerlessSessionGraceSeconds) + "s, ending its session"));
    ASSERT_TRUE(h.middleware->exitDeadline()) << "the idle exit is armed as for a disconnect";
    handle.reset();  // the last holder of the session's endpoint
    EXPECT_EQ(h.log.countContaining("warning|Session of " + id + " closed: 5 held messages ("), 1u);
    EXPECT_EQ(h.log.countContaining("held messages"), 1u);
}

TEST_F(PeersThatDoNotReadTest, RequestersThatLeaveOrDoNotReadLeaveTheRequestSocketReady) {
    {
        // Gone right behind its request: the answer has nowhere to go.
        RawPeer leaver(serviceAddress(), kReqProtocol);
        ASSERT_TRUE(leaver.valid());
        ASSERT_TRUE(leaver.sendMessage(rawRequest(1, serializeIPCEnvelope("ipc://TestLeaver", serviceAddress(), "ping",
                                                                            nullptr))));
        leaver.stopSending();
        EXPECT_LT(timed([&] { h.pass(); }), kNoWait);
        EXPECT_TRUE(h.log.contains("info|ping received: from ipc://TestLeaver, sending response"));
    }

    // Requests back to back without reading one answer, far more than its socket buffer holds.
    RawPeer flood(serviceAddress(), kReqProtocol);
    ASSERT_TRUE(flood.valid());
    const std::string ping = serializeIPCEnvelope("ipc://TestFlood", serviceAddress(), "ping", nullptr);
    for (std::uint32_t id = 1; id <= 2000; ++id) {
        ASSERT_TRUE(flood.sendMessage(rawRequest(id, ping)));
        if (id % 8 == 0) {
            EXPECT_LT(timed([&] { h.pass(); }), kNoWait);
        }
    }
    expectProductServed();
}

TEST_F(PeersThatDoNotReadTest, UpdateHelperThatLeftLosesItsReplyWithoutAWait) {
    struct Recorder final : IVelkUpdateHelperSocketCallback {
        void requestShutdownForInstallation(const ShutdownForInstallationRequest&) override { ++requests; }
        int requests = 0;
    } callback;
    VelkUpdateHelperSocket socket(&callback);
    ASSERT_FALSE(socket.open().failed());
    const nlohmann::json request = {
        {"module", "/opt/product/lib.so"}, {"title", "Product"}, {"shutdownVelkClients", false}};
    {
        ScriptedPeer helper("ipc://TestPellock", IPCEndpointType::PairConnect, updateHelperAddress());
        helper.send("requestShutdownForInstallation", request);
        receiveWhenReady(socket);
    }
    ASSERT_TRUE(h.passUntil([&] { return socket.connectedPeers() == 0; }));
    EXPECT_LT(timed([&] { socket.sendShutdownForInstallationDone(); }), kNoWait);
    // Dropped at once: held, it would reach the next helper as the answer to its own request.
    EXPECT_EQ(h.log.countContaining("warning|Update helper does not take its replies: 1 held messages ("), 1u);
    EXPECT_EQ(socket.heldSendDescriptor(), -1);

    ScriptedPeer helper("ipc://TestPellock", IPCEndpointType::PairConnect, updateHelperAddress());
    helper.send("requestShutdownForInstallation", request);
    receiveWhenReady(socket);
    EXPECT_EQ(callback.requests, 2);
    socket.sendShutdownForInstallationCancelled();
    std::optional<IPCMessageData> reply = helper.next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->messageType, "shutdownForInstallationCancelled");
    EXPECT_FALSE(helper.next(200ms)) << "nothing of the first helper's";
}

}  // namespace
