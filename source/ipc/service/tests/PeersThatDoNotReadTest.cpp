// Peers that stop taking what the service sends them, or leave before the answer: no send may hold
// the service's only thread, a peer whose message cannot be delivered is taken for gone once, and
// a normal peer after it is served at once.
#include "RawPeer.h"
#include "ServiceTestSupport.h"

#include "ipc/IPCAddress.h"
#include "ipc/IPCMessage.h"
#include "ipc/service/VelkUpdateHelperSocket.h"

#include <gtest/gtest.h>

#include <thread>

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

class PeersThatDoNotReadTest : public ::testing::Test {
protected:
    void connectApp(ScriptedPeer& app) {
        app.send("connect", kConnect);
        h.pass();
        ASSERT_TRUE(h.engine.state.isGuiConnected);
    }

    // A desktop app that connects now and is answered at once.
    void expectNewAppServed() {
        std::this_thread::sleep_for(200ms);  // the service's side sees the previous one leave
        ScriptedPeer app(kApp, IPCEndpointType::PairConnect, guiServiceAddress());
        app.send("connect", kConnect);
        h.pass();
        std::optional<IPCMessageData> answer = app.next(0ms);
        ASSERT_TRUE(answer);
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

    ServiceHarness h;
};

TEST_F(PeersThatDoNotReadTest, DesktopAppPingingWithoutReadingHoldsNoPassAndIsTakenForGoneOnce) {
    {
        ScriptedPeer hostile(kApp, IPCEndpointType::PairConnect, guiServiceAddress());
        connectApp(hostile);
        // Many more answers than its socket buffer holds, and it reads none of them.
        constexpr int kPings = 1000;
        const auto deadline = Clock::now() + 10s;
        Clock::duration longestPass{};
        int sent = 0;
        for (; sent < kPings && Clock::now() < deadline; ++sent) {
            hostile.send("ping");
            longestPass = std::max(longestPass, timed([&] { h.pass(); }));
        }
        EXPECT_EQ(sent, kPings) << "the pings held the loop";
        EXPECT_LT(longestPass, kNoWait);
        EXPECT_EQ(h.log.count("warning|Desktop app does not take pingRsp: taken for gone"), 1u);
        EXPECT_EQ(h.engine.guiDisconnectedCalls, 1);
        EXPECT_FALSE(h.engine.state.isGuiConnected);
        expectProductServed();
    }
    expectNewAppServed();
}

TEST_F(PeersThatDoNotReadTest, DesktopAppPingingAndLeavingIsTakenForGoneWithoutAWait) {
    {
        // It leaves right behind its ping: the service takes the ping, and the connection is gone
        // by the time of the answer.
        RawPeer app(guiServiceAddress(), kPairProtocol);
        ASSERT_TRUE(app.valid());
        ASSERT_TRUE(app.sendMessage(envelope("connect", kConnect)));
        h.pass();
        ASSERT_TRUE(h.engine.state.isGuiConnected);
        ASSERT_TRUE(app.sendMessage(envelope("ping", nullptr)));
        app.stopSending();
        EXPECT_LT(timed([&] { h.pass(); }), kNoWait);
    }
    EXPECT_TRUE(h.log.contains("info|ping received: from " + kApp + ", sending response"));
    EXPECT_TRUE(h.log.contains("warning|Desktop app does not take pingRsp: taken for gone"));
    EXPECT_EQ(h.engine.guiDisconnectedCalls, 1);
    EXPECT_TRUE(h.middleware->exitDeadline());
    expectProductServed();
    expectNewAppServed();
}

TEST_F(PeersThatDoNotReadTest, EveryUndeliverableMessageToTheAppTakesItForGoneOnce) {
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = h.engine.guiDisconnectedCalls;
        {
            ScriptedPeer app(kApp, IPCEndpointType::PairConnect, guiServiceAddress());
            connectApp(app);
        }
        std::this_thread::sleep_for(200ms);
        ErrorCode result;
        EXPECT_LT(timed([&] { result = c.send(); }), kNoWait);
        EXPECT_TRUE(result.failed());
        EXPECT_TRUE(h.log.contains(std::string("warning|Desktop app does not take ") + c.name + ": taken for gone"));
        EXPECT_EQ(h.engine.guiDisconnectedCalls, before + 1);
        // Not connected any more: nothing is tried, nothing reaches the engine again.
        EXPECT_FALSE(h.engine.gui->loginStatusChanged({}).failed());
        h.engine.gui->loginInProgress();
        EXPECT_EQ(h.engine.guiDisconnectedCalls, before + 1);
    }
    expectNewAppServed();
}

TEST_F(PeersThatDoNotReadTest, RuntimeClientThatStopsTakingResultsCostsNoWaitAndItsSessionEnds) {
    struct Case {
        const char* name;
        bool leaves;
    };
    const std::vector<Case> cases = {{"never reads", false}, {"vanished", true}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "ipc://TestRuntime" + std::to_string(++round);
        ASSERT_TRUE(h.connect(clientData(id, kRuntimeClientType))->connectionSuccesful);
        auto client = std::make_unique<ScriptedPeer>(id, IPCEndpointType::PairConnect, id);
        client->send("checkUpdateAvailable", {{"platform", "linux"}, {"version", "1.0"}, {"value", "{guid}"},
                                              {"requestID", 1}, {"senderID", id}});
        for (int pass = 0; pass < 20 && h.runtime.versionRequests.size() < static_cast<std::size_t>(round); ++pass)
            h.pass();
        ASSERT_EQ(h.runtime.sessions.size(), 1u);
        std::shared_ptr<BrannorRuntime::IRuntimeServiceClient> handle = h.runtime.sessions[0].client;
        if (c.leaves) {
            client.reset();
            std::this_thread::sleep_for(200ms);
        }

        // As many results as 3000 requests bring; the client takes none of them.
        VersionCheckResult result;
        result.majorVersion = "2.0";
        int delivered = 0;
        Clock::duration longest{};
        for (int requestID = 0; requestID < 3000; ++requestID) {
            result.requestID = requestID;
            bool ok = false;
            longest = std::max(longest, timed([&] { ok = !handle->onVersionCheckResult(result).failed(); }));
            if (ok && delivered == requestID) ++delivered;
        }
        EXPECT_LT(delivered, 3000);
        EXPECT_LT(longest, kNoWait);
        EXPECT_EQ(h.log.count("warning|Runtime client " + id + " does not take its results: taken for gone"), 1u);

        h.middleware->pumpMessages();
        EXPECT_EQ(h.runtime.disconnects.back(), id);
        EXPECT_EQ(h.middleware->runtimeSessionCount(), 0u);
        EXPECT_TRUE(h.middleware->exitDeadline());
    }

    // A runtime client after them gets its result.
    const std::string id = "ipc://TestRuntimeAfter";
    ASSERT_TRUE(h.connect(clientData(id, kRuntimeClientType))->connectionSuccesful);
    ScriptedPeer client(id, IPCEndpointType::PairConnect, id);
    client.send("checkUpdateAvailable", {{"platform", "linux"}, {"version", "1.0"}, {"value", "{guid}"},
                                         {"requestID", 7}, {"senderID", id}});
    for (int pass = 0; pass < 20 && h.runtime.versionRequests.size() < 3; ++pass) h.pass();
    ASSERT_EQ(h.runtime.sessions.size(), 1u);
    VersionCheckResult result;
    result.requestID = 7;
    EXPECT_FALSE(h.runtime.sessions[0].client->onVersionCheckResult(result).failed());
    std::optional<IPCMessageData> answer = client.next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->messageType, "checkUpdateAvailableResponse");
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
    std::this_thread::sleep_for(200ms);
    EXPECT_LT(timed([&] { socket.sendShutdownForInstallationDone(); }), kNoWait);
    EXPECT_TRUE(h.log.contains("warning|Update helper does not take shutdownForInstallationDone: lost"));

    ScriptedPeer helper("ipc://TestPellock", IPCEndpointType::PairConnect, updateHelperAddress());
    helper.send("requestShutdownForInstallation", request);
    receiveWhenReady(socket);
    EXPECT_EQ(callback.requests, 2);
    socket.sendShutdownForInstallationCancelled();
    std::optional<IPCMessageData> reply = helper.next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->messageType, "shutdownForInstallationCancelled");
}

}  // namespace
