/*
 * Tests how the service side keeps its sessions: when a silent peer is dropped, when the idle exit
 * falls due and in which order one pump pass serves the endpoints. The fixture tests run on fake
 * time that moves when a test moves it. Silence is measured on h.clock and the exit deadline on
 * h.timestamps; the two are advanced separately, so a test moves the one it is about. What a
 * scripted peer sends takes effect once passes are run. The last two tests build a middleware of
 * their own, one from proxies that note their calls and one from the dummy factory.
 */
#include "ServiceTestSupport.h"

#include "foundation/VelkErrorCategory.h"
#include "ipc/IPCAddress.h"
#include "ipc/service/DummyProxies.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;

namespace {

// Serves both as the client's sender ID and as the address of its session, which is why the ping
// test can connect a peer straight to it.
const std::string kProduct = "ipc://TestProductSession";
const std::string kRuntime = "ipc://TestRuntimeSession";

class SessionListTest : public ::testing::Test {
protected:
    // The clock counts nanoseconds, so this start is 900,000 seconds, a little over ten days.
    void SetUp() override {
        // A clock far from its origin, as on a machine that has been up for a while.
        h.clock.value = 900'000LL * 1'000'000'000;
    }

    // Sends the app's connect and runs passes until the engine state shows it, five at most, so a
    // lost message fails the assertion instead of hanging the test. A failed ASSERT returns from
    // this helper only; the calling test goes on.
    void connectGui(ScriptedPeer& app) {
        app.send("connect", {{"protocolVersion", 1}, {"minProtocolVersion", 1}});
        for (int pass = 0; pass < 5 && !h.engine.state.isGuiConnected; ++pass) h.pass();
        ASSERT_TRUE(h.engine.state.isGuiConnected);
    }

    // Ends a session the way a client does, by a request to the service address that names the
    // sender and its client type. Waiting for the reply means that the session list has already
    // changed when the caller checks it.
    void disconnect(const std::string& senderID, std::int32_t type) {
        ScriptedPeer& requester = h.requester(senderID);
        requester.send("disconnect", {{"senderID", senderID}, {"value", type}}, serviceAddress());
        ASSERT_TRUE(h.pumpUntilReply(requester));
    }

    ServiceHarness h;
};

// Both clients fall silent at the same moment, so the different outcome comes from the client type
// alone. With the argument 2 the limit is 120 seconds: 119 seconds of silence keep the product
// session, 119 + 1 end it.
TEST_F(SessionListTest, SilentProductClientIsDroppedRuntimeClientNever) {
    ASSERT_TRUE(h.connect(clientData(kProduct, kProductClientType))->connectionSuccesful);
    ASSERT_TRUE(h.connect(clientData(kRuntime, kRuntimeClientType))->connectionSuccesful);
    // The time between two calls matters as well, since a gap of the whole limit skips the test.
    // Calling once at the connect keeps the gaps that follow at 119 and 1 seconds, both below 120.
    h.middleware->testClientResponsiveness(2);

    h.clock.advanceSeconds(119);
    h.middleware->testClientResponsiveness(2);
    EXPECT_EQ(h.middleware->productSessionCount(), 1u);

    h.clock.advanceSeconds(1);
    h.middleware->testClientResponsiveness(2);
    EXPECT_EQ(h.middleware->productSessionCount(), 0u);
    EXPECT_TRUE(h.log.contains("info|Client " + kProduct + " not responding, so forcing disconnect"));
    // Comparing the whole list shows that the engine was told once and about no other client.
    EXPECT_EQ(h.engine.disconnects, std::vector<std::string>{kProduct});
    EXPECT_FALSE(h.middleware->exitDeadline()) << "the runtime client is still there";

    // Ten steps of 100 seconds make 1000 seconds of silence, far past the limit, while each single
    // gap stays under 120 seconds so that no call is skipped as a wake-up.
    for (int step = 0; step < 10; ++step) {
        h.clock.advanceSeconds(100);
        h.middleware->testClientResponsiveness(2);
    }
    EXPECT_EQ(h.middleware->runtimeSessionCount(), 1u);
    EXPECT_TRUE(h.runtime.disconnects.empty());
}

TEST_F(SessionListTest, PingKeepsAProductClientAlive) {
    ASSERT_TRUE(h.connect(clientData(kProduct, kProductClientType))->connectionSuccesful);
    // Connected to its session as a product is: a session without a peer would end on its own.
    ScriptedPeer session(kProduct, IPCEndpointType::PairConnect, kProduct);
    session.send("openQOR");
    // The engine's call count shows that the message has travelled over the session, so the
    // session has its peer before the clock is moved. The limit of 20 passes keeps a failure from
    // looping for ever.
    for (int pass = 0; pass < 20 && h.engine.openDesktopAppCalls == 0; ++pass) h.pass();
    ASSERT_EQ(h.engine.openDesktopAppCalls, 1);
    h.middleware->testClientResponsiveness(2);
    h.clock.advanceSeconds(100);
    ScriptedPeer& requester = h.requester(kProduct);
    requester.send("ping", nullptr, serviceAddress());
    ASSERT_TRUE(h.pumpUntilReply(requester));
    h.clock.advanceSeconds(100);
    h.middleware->testClientResponsiveness(2);
    EXPECT_EQ(h.middleware->productSessionCount(), 1u);
}

// One gap of 120 seconds between two calls is taken as the machine's sleep and not as the client's
// silence. Connected at 0 and woken at 120, the client is kept at 239 and dropped at 240, which is
// 120 seconds after the wake-up and not after the connect.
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

// The app sends nothing after its connect, so that message alone starts its 120 seconds: it is
// kept at 100 and dropped at 100 + 20.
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
    // Unlike a product session, which leaves the list, the GUI proxy outlives the forced
    // disconnect.
    EXPECT_TRUE(h.middleware->hasGuiProxy());
    ASSERT_TRUE(h.middleware->exitDeadline());
    // No other peer is left, so dropping the app arms the exit. The 10 seconds are the delay in
    // force when a test does not set exitDelaySeconds.
    EXPECT_EQ(*h.middleware->exitDeadline(), h.timestamps.value + 10);
}

// Follows the deadline through a whole life: no exit before the first peer, cleared by a connect,
// armed when the last of two clients leaves, put off by a ping and cleared again by a new connect.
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
    // Time does not move by itself here, so the value read after the disconnect is still the one
    // the deadline was computed from.
    const std::int64_t armedAt = h.timestamps.value;
    EXPECT_EQ(*h.middleware->exitDeadline(), armedAt + 300);
    EXPECT_TRUE(h.log.contains("info|No clients or GUI connected - will exit in 300s"));

    // The comparison is strict: at exactly armedAt + 300 the exit is not due yet, one second later
    // it is.
    h.timestamps.value = armedAt + 300;
    EXPECT_FALSE(h.middleware->isExitDue());
    h.timestamps.value = armedAt + 301;
    EXPECT_TRUE(h.middleware->isExitDue());

    // A ping from an address without a session puts the exit off by the whole delay while nobody is
    // connected: a client about to connect gets its time, one that does not connect after all
    // does not keep the service for ever.
    ScriptedPeer& stranger = h.requester("ipc://TestStranger");
    stranger.send("ping", nullptr, serviceAddress());
    ASSERT_TRUE(h.pumpUntilReply(stranger));
    EXPECT_FALSE(h.middleware->isExitDue());
    ASSERT_TRUE(h.middleware->exitDeadline());
    // The ping arrives at armedAt + 301, when the exit is already due, and moves the deadline to
    // armedAt + 601. It counts from the ping and is not added to the old deadline.
    EXPECT_EQ(*h.middleware->exitDeadline(), h.timestamps.value + 300);
    h.timestamps.value += 301;
    EXPECT_TRUE(h.middleware->isExitDue());

    // Makes sure that a deadline is set, so that the connect below has something to clear.
    h.middleware->armIdleExit();
    ASSERT_TRUE(h.middleware->exitDeadline());
    ASSERT_TRUE(h.connect(clientData(kProduct, kProductClientType))->connectionSuccesful);
    EXPECT_FALSE(h.middleware->exitDeadline()) << "a connect clears the deadline";
}

// An immediate exit skips both conditions of the idle exit: no peer has to have connected before,
// and no time has to pass.
TEST_F(SessionListTest, ExitNowIsDueEvenWhenNoPeerEverConnected) {
    EXPECT_FALSE(h.middleware->isExitDue());
    h.middleware->exitNow();
    EXPECT_TRUE(h.middleware->isExitDue());
}

// A departure the app announces itself arms the exit just as a forced one does.
TEST_F(SessionListTest, DesktopAppDepartureArmsTheExit) {
    ScriptedPeer app("ipc://TestQorvane", IPCEndpointType::PairConnect, guiServiceAddress());
    h.middleware->armIdleExit();
    connectGui(app);
    EXPECT_FALSE(h.middleware->exitDeadline()) << "the app's connect clears the deadline";
    app.send("disconnect");
    h.pass();
    EXPECT_TRUE(h.log.contains("info|Gui disconnect received"));
    EXPECT_EQ(h.engine.guiDisconnectedCalls, 1);
    ASSERT_TRUE(h.middleware->exitDeadline());
    // Eleven seconds, because the exit falls due only after the delay of 10 has been exceeded.
    h.timestamps.value += 11;
    EXPECT_TRUE(h.middleware->isExitDue());
}

// Proxies that note every receive in one shared list, so the order of a pump pass shows.
struct PumpNotes {
    std::vector<std::string> visits;
    std::map<std::string, ErrorCode> results;  // by proxy name; success when absent
    // Looking up a name without an entry inserts a default ErrorCode, which counts as success. A
    // test therefore sets only the results that are to fail.
    ErrorCode visit(const std::string& name) {
        visits.push_back(name);
        return results[name];
    }
};

// Has no socket behind it: the descriptor is -1 and open succeeds at once. It reports one
// connected peer so that it looks like a session in use. Receive and flush leave different notes,
// and the result of a flush note is dropped because flush returns nothing.
class NotingClientProxy final : public HoldsNothing<IHollinSideClientIPCProxy> {
public:
    NotingClientProxy(PumpNotes& notes, std::string name) : notes_(notes), name_(std::move(name)) {}
    ErrorCode open() override { return {}; }
    ErrorCode receive() override { return notes_.visit(name_); }
    void flush() override { notes_.visit("flush " + name_); }
    int receiveDescriptor() const override { return -1; }
    void closeEndpoint() override {}
    int connectedPeers() const override { return 1; }

private:
    PumpNotes& notes_;
    std::string name_;
};

// The runtime counterpart, which must also say that it is not gone. Its sends succeed without
// leaving a note, so they cannot disturb the expected order.
class NotingRuntimeProxy final : public HoldsNothing<IRuntimeServiceSideClientIPCProxy> {
public:
    NotingRuntimeProxy(PumpNotes& notes, std::string name) : notes_(notes), name_(std::move(name)) {}
    void flush() override { notes_.visit("flush " + name_); }
    ErrorCode sendAtrionContentDownloadResult(const AtrionContentDownloadResult&) override { return {}; }
    ErrorCode sendVersionCheckResult(const VersionCheckResult&) override { return {}; }
    ErrorCode open() override { return {}; }
    ErrorCode receive() override { return notes_.visit(name_); }
    int receiveDescriptor() const override { return -1; }
    void closeEndpoint() override {}
    int connectedPeers() const override { return 1; }
    bool isGone() const override { return false; }

private:
    PumpNotes& notes_;
    std::string name_;
};

// Overrides just the three calls whose place in the pass is checked and leaves the rest to the
// dummy. The link check notes "look gui" to tell it from a receive.
class NotingGuiProxy final : public DummyHollinSideGuiIPCProxy {
public:
    explicit NotingGuiProxy(PumpNotes& notes) : notes_(notes) {}
    ErrorCode receive() override { return notes_.visit("gui"); }
    void flush() override { notes_.visit("flush gui"); }
    void maintainLink(std::int64_t) override { notes_.visit("look gui"); }

private:
    PumpNotes& notes_;
};

TEST(PumpOrderTest, OnePassVisitsEveryEndpointInOrderAndKeepsTheLastFailure) {
    TempEnvironment env;
    FakeEngine engine;
    FakeRuntimeService runtime;
    FakeLauncher launcher;
    FakeTimestamps timestamps;
    FakeMonotonicClock clock;
    // Declared before the middleware and so destroyed after it: the proxies hold a reference to
    // these notes.
    PumpNotes notes;
    HollinSideProxyFactories factories{
        [&](IHollinClientService&, const ClientConnectionData& data) {
            // Creation is noted as well, to show where in a pass a waiting connect is turned into
            // a session.
            notes.visits.push_back("made " + data.senderID);
            return std::make_shared<NotingClientProxy>(notes, data.senderID);
        },
        [&](BrannorRuntime::IRuntimeService&, const ClientConnectionData& data) {
            return std::make_shared<NotingRuntimeProxy>(notes, data.senderID);
        },
        [&](HollinSideMiddleware&, IHollinGuiClientService&, ILauncher&, ITimestampProvider&) {
            return std::make_shared<NotingGuiProxy>(notes);
        }};
    HollinSideMiddleware middleware(linkEngine(engine), runtime, launcher, timestamps, clock, factories);
    middleware.openConnector();

    ClientInfo product;
    BrannorRuntime::RuntimeClientSession runtimeSession;
    // The runtime client connects first, yet the pass below visits it after the products, so the
    // order does not follow from the order of connecting.
    ASSERT_FALSE(middleware.connectClient(clientData("ipc://TestRuntime1", kRuntimeClientType), runtimeSession).failed());
    ASSERT_FALSE(middleware.connectClient(clientData("ipc://TestProduct1", kProductClientType), product).failed());
    // Drops the note that connecting the first product client left, so the list starts with the
    // pass under test.
    notes.visits.clear();

    // What the endpoints hold goes first. A connect waiting on "velk.service" is taken in the pass,
    // and its session is received in it too; the desktop-app link is looked at last.
    ScriptedPeer requester("ipc://TestProduct2", IPCEndpointType::Req, serviceAddress());
    ASSERT_FALSE(requester.send("connect", payloadOf(clientData("ipc://TestProduct2", kProductClientType)),
                                serviceAddress())
                     .failed());
    // Waits until the connect request is readable. Without this the pass could run before the
    // message has arrived, and the new session would be missing from the notes.
    std::vector<int> fds;
    middleware.appendReceiveDescriptors(fds);
    ASSERT_FALSE(waitForReadable(fds, 5000).failed());
    notes.results["ipc://TestProduct1"] = makeVelkCode(VelkIpcFailure);
    notes.results["ipc://TestRuntime1"] = makeVelkCode(VelkGeneralFailure);
    // Both failing endpoints are visited in this pass, the product with VelkIpcFailure first and
    // the runtime with VelkGeneralFailure after it, so the later code is returned.
    EXPECT_EQ(middleware.pumpMessages().value, VelkGeneralFailure);
    // The new product is received but not flushed, as it did not exist yet when the flushes ran.
    // The GUI is received twice, before the connect is taken and again between the products and
    // the runtime clients.
    EXPECT_EQ(notes.visits, (std::vector<std::string>{"flush gui", "flush ipc://TestProduct1",
                                                      "flush ipc://TestRuntime1", "gui", "made ipc://TestProduct2",
                                                      "ipc://TestProduct1", "ipc://TestProduct2", "gui",
                                                      "ipc://TestRuntime1", "look gui"}));

    // A later success does not hide an earlier failure of the pass.
    notes.results["ipc://TestRuntime1"] = {};
    EXPECT_EQ(middleware.pumpMessages().value, VelkIpcFailure);
    notes.results["ipc://TestProduct1"] = {};
    EXPECT_FALSE(middleware.pumpMessages().failed());
}

// The dummy answers each call used here with success, and its GUI client can be called although no
// app is connected.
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
    // A pass that waited for messages would show in the elapsed time, as nothing ever arrives
    // here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
    // A bound ipc endpoint would leave its socket file in this folder.
    EXPECT_TRUE(std::filesystem::is_empty(runtimeFolder()));
}

}  // namespace
