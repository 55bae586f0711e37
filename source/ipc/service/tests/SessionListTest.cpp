#include "ServiceTestSupport.h"

#include "ipc/IPCAddress.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;

namespace {

const std::string kProduct = "ipc://TestProductSession";
const std::string kRuntime = "ipc://TestRuntimeSession";

class SessionListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A clock far from its origin, as on a machine that has been up for a while.
        h.clock.value = 900'000LL * 1'000'000'000;
    }

    void connectGui(ScriptedPeer& app) {
        app.send("connect", {{"protocolVersion", 1}, {"minProtocolVersion", 1}});
        for (int pass = 0; pass < 5 && !h.engine.state.isGuiConnected; ++pass) h.middleware->pumpMessages();
        ASSERT_TRUE(h.engine.state.isGuiConnected);
    }

    void disconnect(const std::string& senderID, std::int32_t type) {
        ScriptedPeer& requester = h.requester(senderID);
        requester.send("disconnect", {{"senderID", senderID}, {"value", type}}, serviceAddress());
        ASSERT_TRUE(h.pumpUntilReply(requester));
    }

    ServiceHarness h;
};

TEST_F(SessionListTest, SilentProductClientIsDroppedRuntimeClientNever) {
    ASSERT_TRUE(h.connect(clientData(kProduct, kProductClientType))->connectionSuccesful);
    ASSERT_TRUE(h.connect(clientData(kRuntime, kRuntimeClientType))->connectionSuccesful);
    h.middleware->testClientResponsiveness(2);

    h.clock.advanceSeconds(119);
    h.middleware->testClientResponsiveness(2);
    EXPECT_EQ(h.middleware->productSessionCount(), 1u);

    h.clock.advanceSeconds(1);
    h.middleware->testClientResponsiveness(2);
    EXPECT_EQ(h.middleware->productSessionCount(), 0u);
    EXPECT_TRUE(h.log.contains("info|Client " + kProduct + " not responding, so forcing disconnect"));
    EXPECT_EQ(h.engine.disconnects, std::vector<std::string>{kProduct});
    EXPECT_FALSE(h.middleware->exitDeadline()) << "the runtime client is still there";

    for (int step = 0; step < 10; ++step) {
        h.clock.advanceSeconds(100);
        h.middleware->testClientResponsiveness(2);
    }
    EXPECT_EQ(h.middleware->runtimeSessionCount(), 1u);
    EXPECT_TRUE(h.runtime.disconnects.empty());
}

TEST_F(SessionListTest, PingKeepsAProductClientAlive) {
    ASSERT_TRUE(h.connect(clientData(kProduct, kProductClientType))->connectionSuccesful);
    h.middleware->testClientResponsiveness(2);
    h.clock.advanceSeconds(100);
    ScriptedPeer& requester = h.requester(kProduct);
    requester.send("ping", nullptr, serviceAddress());
    ASSERT_TRUE(h.pumpUntilReply(requester));
    h.clock.advanceSeconds(100);
    h.middleware->testClientResponsiveness(2);
    EXPECT_EQ(h.middleware->productSessionCount(), 1u);
}

TEST_F(SessionListTest, GapOfTheTimeoutSkipsTheTestAndRestartsTheClocks) {
    ASSERT_TRUE(h.connect(clientData(kProduct, kProductClientType))->connectionSuccesful);
    h.middleware->testClientResponsiveness(2);

    h.clock.advanceSeconds(120);  // the machine slept
    h.middleware->testClientResponsiveness(2);
    EXPECT_TRUE(h.log.contains("info|Hollin woken up - skipping client responsiveness test"));
    EXPECT_EQ(h.middleware->productSessionCount(), 1u);

    h.clock.advanceSeconds(119);
    h.middleware->testClientResponsiveness(2);
    EXPECT_EQ(h.middleware->productSessionCount(), 1u) << "silence counts from the wake-up";
    h.clock.advanceSeconds(1);
    h.middleware->testClientResponsiveness(2);
    EXPECT_EQ(h.middleware->productSessionCount(), 0u);
}

TEST_F(SessionListTest, DesktopAppCountsAsSeenFromItsConnect) {
    ScriptedPeer app("ipc://TestQorvane", IPCEndpointType::PairConnect, guiServiceAddress());
    connectGui(app);
    h.middleware->testClientResponsiveness(2);
    h.clock.advanceSeconds(100);
    h.middleware->testClientResponsiveness(2);
    EXPECT_EQ(h.engine.guiDisconnectedCalls, 0);

    h.clock.advanceSeconds(20);
    h.middleware->testClientResponsiveness(2);
    EXPECT_TRUE(h.log.contains("info|GUI Client not responding, so forcing disconnect"));
    EXPECT_EQ(h.engine.guiDisconnectedCalls, 1);
    EXPECT_TRUE(h.middleware->hasGuiProxy());
    ASSERT_TRUE(h.middleware->exitDeadline());
    EXPECT_EQ(*h.middleware->exitDeadline(), h.timestamps.value + 10);
}

TEST_F(SessionListTest, IdleDeadlineFollowsTheLastPeer) {
    h.middleware->armIdleExit();
    h.timestamps.value += 1000;
    EXPECT_FALSE(h.middleware->isExitDue()) << "no peer has connected yet";

    h.engine.exitDelaySeconds = 300;
    ASSERT_TRUE(h.connect(clientData(kProduct, kProductClientType))->connectionSuccesful);
    EXPECT_FALSE(h.middleware->exitDeadline());
    ASSERT_TRUE(h.connect(clientData(kRuntime, kRuntimeClientType))->connectionSuccesful);

    disconnect(kProduct, kProductClientType);
    EXPECT_FALSE(h.middleware->exitDeadline()) << "a runtime client is still connected";
    disconnect(kRuntime, kRuntimeClientType);
    ASSERT_TRUE(h.middleware->exitDeadline());
    const std::int64_t armedAt = h.timestamps.value;
    EXPECT_EQ(*h.middleware->exitDeadline(), armedAt + 300);
    EXPECT_TRUE(h.log.contains("info|No clients or GUI connected - will exit in 300s"));

    h.timestamps.value = armedAt + 300;
    EXPECT_FALSE(h.middleware->isExitDue());
    h.timestamps.value = armedAt + 301;
    EXPECT_TRUE(h.middleware->isExitDue());

    // A ping from an address without a session postpones the exit while nobody is connected.
    ScriptedPeer& stranger = h.requester("ipc://TestStranger");
    stranger.send("ping", nullptr, serviceAddress());
    ASSERT_TRUE(h.pumpUntilReply(stranger));
    EXPECT_FALSE(h.middleware->isExitDue());
    EXPECT_FALSE(h.middleware->exitDeadline());

    h.middleware->armIdleExit();
    ASSERT_TRUE(h.middleware->exitDeadline());
    ASSERT_TRUE(h.connect(clientData(kProduct, kProductClientType))->connectionSuccesful);
    EXPECT_FALSE(h.middleware->exitDeadline()) << "a connect clears the deadline";
}

TEST_F(SessionListTest, ExitNowIsDueEvenWhenNoPeerEverConnected) {
    EXPECT_FALSE(h.middleware->isExitDue());
    h.middleware->exitNow();
    EXPECT_TRUE(h.middleware->isExitDue());
}

TEST_F(SessionListTest, DesktopAppDepartureArmsTheExit) {
    ScriptedPeer app("ipc://TestQorvane", IPCEndpointType::PairConnect, guiServiceAddress());
    h.middleware->armIdleExit();
    connectGui(app);
    EXPECT_FALSE(h.middleware->exitDeadline()) << "the app's connect clears the deadline";
    app.send("disconnect");
    h.middleware->pumpMessages();
    EXPECT_TRUE(h.log.contains("info|Gui disconnect received"));
    EXPECT_EQ(h.engine.guiDisconnectedCalls, 1);
    ASSERT_TRUE(h.middleware->exitDeadline());
    h.timestamps.value += 11;
    EXPECT_TRUE(h.middleware->isExitDue());
}

TEST(DummySessionListTest, BindsNothingAndPumpsWithoutWaiting) {
    TempEnvironment env;
    FakeEngine engine;
    FakeRuntimeService runtime;
    FakeLauncher launcher;
    FakeTimestamps timestamps;
    auto middleware = makeDummyHollinSideMiddleware(linkEngine(engine), runtime, launcher, timestamps);
    std::shared_ptr<IGuiClient> gui;
    EXPECT_FALSE(middleware->getGuiClient(gui).failed());
    EXPECT_FALSE(gui->loginInProgress().failed());
    ClientInfo info;
    EXPECT_FALSE(middleware->connectClient(clientData(kProduct, kProductClientType), info).failed());

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(middleware->pumpMessages().failed());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_TRUE(std::filesystem::is_empty(runtimeFolder()));
}

}  // namespace
