// How many sessions the service keeps, and how it ends them: the cap, reconnects over a live
// session, runtime clients that vanish, closing many sockets at shutdown.
#include "ChildProcess.h"
#include "RawPeer.h"
#include "ServiceTestSupport.h"

#include "ipc/IPCAddress.h"
#include "ipc/SocketCloser.h"
#include "ipc/SocketPeerCensus.h"
#include "ipc/service/OpenFileLimit.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <thread>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;
using namespace std::chrono_literals;

namespace {

std::string productAddress(int index) { return "ipc://TestLimitProduct" + std::to_string(index); }

// Sets the soft open-file limit for the test and puts the old one back.
class SoftOpenFileLimit {
public:
    // Changes the limit of the whole test process, so it has to be undone even when an assertion
    // ends the test early; the destructor sees to that.
    explicit SoftOpenFileLimit(rlim_t soft) {
        // Sockets of earlier tests still in their close pause would take places of the few.
        finishWaitingCloses();
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit limit = saved_;
        // The hard limit stays as it was: an unprivileged process could lower it but not raise it
        // again. A soft limit above it makes setrlimit fail, which ok() reports.
        limit.rlim_cur = soft;
        ok_ = setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }
    // Tests create this after their harness, so the old limit is back before the harness closes
    // its sockets.
    ~SoftOpenFileLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    bool ok_ = false;
};

TEST(SessionCapTest, FollowsNanomsgsSocketTableAndTheOpenFileLimit) {
    struct Case {
        std::uint64_t openFiles;
        std::size_t sessions;
    };
    // Up to the reserve there is no room, and the unsigned subtraction must not wrap round to a
    // huge count. Above it the cap grows by one per kDescriptorsPerSession, rounded down, until
    // nanomsg's socket table is the tighter bound. The largest value shows that the result does
    // not overflow on the way.
    const std::vector<Case> cases = {
        {0, 0},
        {kReservedDescriptors, 0},
        {kReservedDescriptors + kDescriptorsPerSession * 3, 3},
        {1024, (1024 - kReservedDescriptors) / kDescriptorsPerSession},
        {1u << 20, kNanomsgSocketLimit - kReservedSockets},
        {UINT64_MAX, kNanomsgSocketLimit - kReservedSockets},
    };
    for (const Case& c : cases) EXPECT_EQ(maxClientSessionsFor(c.openFiles), c.sessions) << c.openFiles;
}

TEST(SessionCapTest, ConnectBeyondTheCapIsRefusedUntilTheLimitIsRaised) {
    ServiceHarness h;
    rlimit hard{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &hard), 0);
    // The soft limit is later raised to the hard one, which then has to leave room for a fourth
    // session.
    if (hard.rlim_max < 1024) GTEST_SKIP() << "hard open-file limit below 1024";

    // The limit in force when a client connects counts, not the one at start.
    SoftOpenFileLimit low(kReservedDescriptors + kDescriptorsPerSession * 3);
    ASSERT_TRUE(low.ok());
    // Two products and a runtime client fill the three places together: both client types count
    // towards one cap.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(h.connect(clientData(productAddress(i), kProductClientType))->connectionSuccesful);
    ASSERT_TRUE(h.connect(clientData(productAddress(2), kRuntimeClientType))->connectionSuccesful);

    std::optional<ConnectResponse> refused = h.connect(clientData(productAddress(3), kProductClientType, "Fourth"));
    // The client beyond the cap gets an answer that says no; it is not left waiting for a reply.
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->connectionSuccesful);
    EXPECT_TRUE(h.log.contains("warning|Refusing connect of Fourth [" + productAddress(3) +
                               "]: no room for another session (3 sessions open)"));
    EXPECT_EQ(h.middleware->sessionCount(), 3u);
    // The refused product never reached the engine, and the runtime client went to the runtime
    // service, so two products remain.
    EXPECT_EQ(h.engine.connects.size(), 2u);

    // A reconnect of a connected client still fits: its old session makes room.
    EXPECT_TRUE(h.connect(clientData(productAddress(0), kProductClientType))->connectionSuccesful);

    ASSERT_FALSE(raiseOpenFileLimit().failed());
    rlimit raised{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &raised), 0);
    EXPECT_EQ(raised.rlim_cur, raised.rlim_max);
    // The address is the one refused before, so this also shows that the refusal left nothing
    // behind that blocks a later connect.
    EXPECT_TRUE(h.connect(clientData(productAddress(3), kProductClientType))->connectionSuccesful);
    // Three sessions and the new one: the reconnect of the first product replaced its session and
    // added none.
    EXPECT_EQ(h.middleware->sessionCount(), 4u);
}

TEST(SessionCapTest, ShutdownClosesManySessionsWithOnePause) {
    ServiceHarness h;
    constexpr int kSessions = 40;
    for (int i = 0; i < kSessions; ++i)
        ASSERT_TRUE(h.connect(clientData(productAddress(i), kProductClientType))->connectionSuccesful);
    // The engine's handles keep the proxies alive beyond the session list.
    ASSERT_EQ(h.engine.state.clients.size(), static_cast<std::size_t>(kSessions));
    // The measured span covers both steps by which the sockets go: the middleware dropping its
    // sessions, and the engine's client map giving up the last handles to the proxies.
    const auto start = std::chrono::steady_clock::now();
    h.middleware.reset();
    h.engine.state.clients.clear();
    // With a pause per socket this took over four seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

// The parameter is the client type. Each run gets a harness of its own, so the counts below start
// from zero.
class ReconnectTest : public ::testing::TestWithParam<std::int32_t> {
protected:
    ServiceHarness h;
};

TEST_P(ReconnectTest, ReconnectWithALiveSessionsSenderIdReplacesThatSession) {
    const std::int32_t type = GetParam();
    const std::string id = "ipc://TestReconnecting";
    ASSERT_TRUE(h.connect(clientData(id, type))->connectionSuccesful);
    // No "disconnect" was sent in between: the service has to notice by the sender ID alone that
    // the old session is still there.
    std::optional<ConnectResponse> again = h.connect(clientData(id, type));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->connectionSuccesful);
    EXPECT_TRUE(h.log.contains("warning|Closing the previous session of " + id + " before binding it anew"));
    EXPECT_EQ(h.middleware->sessionCount(), 1u);
    // For a moment the replaced session was the only one, yet ending it must not arm the idle
    // exit.
    EXPECT_FALSE(h.middleware->exitDeadline());

    // The client's own address is also that of its session endpoint, so this reaches whatever the
    // service has bound there after the reconnect.
    ScriptedPeer session(id, IPCEndpointType::PairConnect, id);
    if (type == kProductClientType) {
        // The replaced session ends like a disconnected one, so the engine sees connect,
        // disconnect and connect again.
        EXPECT_EQ(h.engine.disconnects, std::vector<std::string>{id});
        EXPECT_EQ(h.engine.connects.size(), 2u);
        session.send("openQOR");
        h.pass();
        EXPECT_EQ(h.engine.openDesktopAppCalls, 1);
    } else {
        EXPECT_EQ(h.runtime.disconnects, std::vector<std::string>{id});
        // This depends on the order too: had the new connect come before the old disconnect, the
        // fake would have erased both entries and left none.
        ASSERT_EQ(h.runtime.sessions.size(), 1u);
        session.send("checkUpdateAvailable", {{"platform", "linux"}, {"version", "1"}, {"value", "{g}"},
                                              {"requestID", 3}, {"senderID", id}});
        h.pass();
        ASSERT_EQ(h.runtime.versionRequests.size(), 1u);
        VersionCheckResult result;
        result.requestID = 3;
        // The way back: the result goes through the client handle kept with the session and has to
        // come out at the peer, which shows that the handle belongs to the new endpoint and not to
        // the replaced one.
        EXPECT_FALSE(h.runtime.sessions[0].client->onVersionCheckResult(result).failed());
        std::optional<IPCMessageData> answer = session.next(5s);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->messageType, "checkUpdateAvailableResponse");
    }
}

INSTANTIATE_TEST_SUITE_P(BothClientTypes, ReconnectTest, ::testing::Values(kProductClientType, kRuntimeClientType));

}  // namespace

namespace {

// Sessions whose client is not (or no longer) connected to its session endpoint.
class PeerlessSessionTest : public ::testing::Test {
protected:
    // A session peer that the service has seen: its first message has been handled.
    std::unique_ptr<ScriptedPeer> connectPeer(const std::string& id, std::int32_t type) {
        auto peer = std::make_unique<ScriptedPeer>(id, IPCEndpointType::PairConnect, id);
        if (type == kProductClientType) {
            // Earlier peers may have raised the counter already, so the loop waits for it to move
            // on from here, for about two seconds at most.
            const int before = h.engine.openDesktopAppCalls;
            peer->send("openQOR");
            for (int round = 0; round < 20 && h.engine.openDesktopAppCalls == before; ++round) h.pass(100ms);
            // An ASSERT would not compile here, since it returns without a value from a function
            // that has to return the peer.
            EXPECT_GT(h.engine.openDesktopAppCalls, before);
        } else {
            const std::size_t before = h.runtime.versionRequests.size();
            peer->send("checkUpdateAvailable", {{"platform", "linux"}, {"version", "1"}, {"value", "{g}"},
                                                {"requestID", 1}, {"senderID", id}});
            for (int round = 0; round < 20 && h.runtime.versionRequests.size() == before; ++round) h.pass(100ms);
            EXPECT_GT(h.runtime.versionRequests.size(), before);
        }
        return peer;
    }
    // Until the service's side has seen these clients leave.
    static bool waitUntilNoPeerAt(const std::vector<std::string>& ids) {
        // Closing a socket reaches the other side with a delay, so this polls for about five
        // seconds or a little longer. The waiting is in real time, while the harness's clock
        // stands still and no grace runs down meanwhile.
        for (int round = 0; round < 1000; ++round) {
            // One census serves all the addresses of a round, so they are judged by the same
            // moment.
            const SocketPeerCensus census = SocketPeerCensus::take();
            if (std::all_of(ids.begin(), ids.end(), [&](const std::string& id) { return census.peersAt(id) == 0; }))
                return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    // The log line that ends a session after the grace. The seconds are written out here and not
    // taken from kPeerlessSessionGraceSeconds.
    static std::string line(const std::string& id, std::int32_t type) {
        return std::string(type == kProductClientType ? "info|Client " : "info|Runtime client ") + id +
               " has had no connection to its session for 3s, ending its session";
    }

    ServiceHarness h;
};

TEST_F(PeerlessSessionTest, SessionWithoutPeerForTheGraceEndsAsADisconnectWouldEndIt) {
    struct Case {
        std::string id;
        std::int32_t type;
        bool peer;
    };
    // Both client types, without and with a client at the session endpoint. The checks below pick
    // cases by index, so the order matters: the first two end at the first grace, the last two
    // after their peers leave.
    const std::vector<Case> cases = {
        {"ipc://TestNeverConnectedProduct", kProductClientType, false},
        {"ipc://TestNeverConnectedRuntime", kRuntimeClientType, false},
        {"ipc://TestConnectedProduct", kProductClientType, true},
        {"ipc://TestConnectedRuntime", kRuntimeClientType, true},
    };
    std::vector<std::unique_ptr<ScriptedPeer>> peers;
    for (const Case& c : cases) {
        ASSERT_TRUE(h.connect(clientData(c.id, c.type))->connectionSuccesful);
        if (c.peer) peers.push_back(connectPeer(c.id, c.type));
    }

    // One second short of the grace no session may end; the further second reaches it exactly, and
    // that is enough. The tests move the clock by hand, so no real time passes.
    h.clock.advanceSeconds(kPeerlessSessionGraceSeconds - 1);
    h.middleware->pumpMessages();
    EXPECT_EQ(h.middleware->sessionCount(), 4u) << "within the grace";
    h.clock.advanceSeconds(1);
    h.middleware->pumpMessages();
    for (const Case& c : cases) EXPECT_EQ(h.log.contains(line(c.id, c.type)), !c.peer) << c.id;
    // Each session ends along the path of its type: the product's at the engine, the runtime
    // client's at the runtime service.
    EXPECT_EQ(h.engine.disconnects, std::vector<std::string>{cases[0].id});
    EXPECT_EQ(h.runtime.disconnects, std::vector<std::string>{cases[1].id});
    EXPECT_EQ(h.middleware->productSessionCount(), 1u);
    EXPECT_EQ(h.middleware->runtimeSessionCount(), 1u);
    EXPECT_FALSE(h.middleware->exitDeadline());

    // Clients that leave without "disconnect": counted from the first check that sees them gone.
    peers.clear();
    ASSERT_TRUE(waitUntilNoPeerAt({cases[2].id, cases[3].id}));
    // This check merely finds the clients gone and starts their grace, so both sessions are still
    // there. Time before it does not count, although the clients had left earlier.
    h.clock.advanceSeconds(kSessionPeerCheckSeconds);
    h.middleware->pumpMessages();
    EXPECT_EQ(h.middleware->sessionCount(), 2u);
    h.clock.advanceSeconds(kPeerlessSessionGraceSeconds);
    h.middleware->pumpMessages();
    EXPECT_EQ(h.middleware->sessionCount(), 0u);
    EXPECT_TRUE(h.log.contains(line(cases[2].id, kProductClientType)));
    EXPECT_TRUE(h.log.contains(line(cases[3].id, kRuntimeClientType)));
    ASSERT_TRUE(h.middleware->exitDeadline()) << "the idle exit is armed as for a disconnect";
    // The deadline is in the seconds of FakeTimestamps, which the steps of h.clock do not move:
    // 1,000,000 + 10 gives 1,000,010. The ten equals FakeEngine's exitDelaySeconds.
    EXPECT_EQ(*h.middleware->exitDeadline(), h.timestamps.value + 10);
}

TEST_F(PeerlessSessionTest, FullSessionListMakesRoomFromSessionsWithoutPeer) {
    rlimit hard{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &hard), 0);
    if (hard.rlim_max < 1024) GTEST_SKIP() << "hard open-file limit below 1024";
    SoftOpenFileLimit low(kReservedDescriptors + kDescriptorsPerSession * 3);
    ASSERT_TRUE(low.ok());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(h.connect(clientData(productAddress(i), i == 2 ? kRuntimeClientType : kProductClientType))
                        ->connectionSuccesful);
    // Only the second product gets a client; the first product and the runtime client stay without
    // one.
    std::unique_ptr<ScriptedPeer> peer = connectPeer(productAddress(1), kProductClientType);
    // The clock has not moved since the connects, so the call finds nothing to end and must leave
    // the three sessions alone.
    EXPECT_FALSE(h.middleware->makeRoomForSession()) << "nobody is past the grace yet";
    EXPECT_EQ(h.middleware->sessionCount(), 3u);

    // Without a pass in between: the refusing connect itself looks first.
    h.clock.advanceSeconds(kPeerlessSessionGraceSeconds);
    // One call ends both overdue sessions, not just as many as a single newcomer needs: of three,
    // one is left.
    EXPECT_TRUE(h.middleware->makeRoomForSession());
    EXPECT_EQ(h.middleware->productSessionCount(), 1u) << "the product with its peer stays";
    EXPECT_EQ(h.middleware->runtimeSessionCount(), 0u);
    EXPECT_TRUE(h.connect(clientData(productAddress(3), kProductClientType, "Fourth"))->connectionSuccesful);
}

TEST_F(PeerlessSessionTest, ConnectionThatNanomsgStillCountsAfterItHasGoneKeepsNoSession) {
    const std::string locked = "ipc://TestLockedProduct";
    const std::string silent = "ipc://TestSilentRuntime";
    ASSERT_TRUE(h.connect(clientData(locked, kProductClientType))->connectionSuccesful);
    ASSERT_TRUE(h.connect(clientData(silent, kRuntimeClientType))->connectionSuccesful);
    std::unique_ptr<ScriptedPeer> live = connectPeer(silent, kRuntimeClientType);
    // Afterwards the service's count for this address stays above zero with no client behind it. A
    // session judged by that count alone would never end.
    ASSERT_TRUE(hitAndRunUntilCountedForGood(locked, [&] { return h.middleware->sessionPeers(locked); }))
        << "nanomsg saw every hit-and-run peer leave";
    // Its one pipe taken, the endpoint closes every new peer right after its handshake.
    ASSERT_TRUE(closesPeersAfterHandshake(locked, kPairProtocol, 2s));

    // The silent runtime client is past the same span of time but has a live connection, so the
    // two sessions differ in nothing but whether somebody is there.
    h.clock.advanceSeconds(kPeerlessSessionGraceSeconds);
    h.middleware->pumpMessages();
    EXPECT_TRUE(h.log.contains(line(locked, kProductClientType)));
    EXPECT_EQ(h.engine.disconnects, std::vector<std::string>{locked});
    // A live client that says nothing keeps its session.
    for (int check = 0; check < 3; ++check) {
        h.clock.advanceSeconds(kPeerlessSessionGraceSeconds + kSessionPeerCheckSeconds);
        h.middleware->pumpMessages();
    }
    EXPECT_EQ(h.middleware->runtimeSessionCount(), 1u);
    EXPECT_FALSE(h.log.contains(line(silent, kRuntimeClientType)));
}

TEST_F(PeerlessSessionTest, FullSessionListEndsTheSessionsWhoseClientNeverConnectedFirst) {
    rlimit hard{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &hard), 0);
    if (hard.rlim_max < 1024) GTEST_SKIP() << "hard open-file limit below 1024";
    SoftOpenFileLimit low(kReservedDescriptors + kDescriptorsPerSession * 3);
    ASSERT_TRUE(low.ok());
    ASSERT_TRUE(h.connect(clientData(productAddress(0), kProductClientType))->connectionSuccesful);
    ASSERT_TRUE(h.connect(clientData(productAddress(1), kProductClientType))->connectionSuccesful);
    ASSERT_TRUE(h.connect(clientData(productAddress(2), kRuntimeClientType))->connectionSuccesful);
    // The product in the middle is the one with a client; the older product and the younger
    // runtime client never came to their endpoints.
    std::unique_ptr<ScriptedPeer> peer = connectPeer(productAddress(1), kProductClientType);

    // Within milliseconds of their connect answer clients keep their sessions.
    EXPECT_FALSE(h.connect(clientData(productAddress(3), kProductClientType))->connectionSuccesful);
    EXPECT_EQ(h.middleware->sessionCount(), 3u);

    // Well within the grace, the oldest session whose client never came makes room at once.
    h.clock.advanceSeconds(1);
    // Each newcomer takes one place: the first ends product 0, the next the runtime client at
    // address 2. Age decides, not the client type, and the product between them is passed over
    // because its client is there.
    ASSERT_TRUE(h.connect(clientData(productAddress(3), kProductClientType))->connectionSuccesful);
    const std::string madeRoom = " has had no connection to its session since its connect, ending its session to make room";
    EXPECT_TRUE(h.log.contains("info|Client " + productAddress(0) + madeRoom));
    EXPECT_EQ(h.engine.disconnects, std::vector<std::string>{productAddress(0)});
    ASSERT_TRUE(h.connect(clientData(productAddress(4), kProductClientType))->connectionSuccesful);
    EXPECT_TRUE(h.log.contains("info|Runtime client " + productAddress(2) + madeRoom));
    EXPECT_EQ(h.runtime.disconnects, std::vector<std::string>{productAddress(2)});
    // Left: the product with its client and the two that have just connected.
    EXPECT_FALSE(h.connect(clientData(productAddress(5), kProductClientType))->connectionSuccesful);
    // Milliseconds to the clock's nanoseconds, a finer step than advanceSeconds() offers. Reaching
    // the limit exactly is enough for a session to give way.
    h.clock.value += kNeverConnectedSessionMilliseconds * 1'000'000;
    ASSERT_TRUE(h.connect(clientData(productAddress(5), kProductClientType))->connectionSuccesful);
    // Products 3 and 4 connected at the same clock reading, and the one that connected first goes.
    EXPECT_TRUE(h.log.contains("info|Client " + productAddress(3) + madeRoom));
    // The oldest session left has kept its place through three rounds of making room because its
    // client is connected.
    EXPECT_FALSE(h.log.contains(productAddress(1) + madeRoom));
    EXPECT_FALSE(h.middleware->exitDeadline());
}

// A session that ends while its client is connected leaves a socket that has to pause before it
// closes. The loop must go on with other messages during those pauses.
TEST_F(PeerlessSessionTest, ClientsLeavingTogetherDoNotHoldTheLoopForTheirClosePauses) {
    constexpr int kClients = 50;
    std::vector<std::unique_ptr<ScriptedPeer>> peers;
    for (int i = 0; i < kClients; ++i) {
        ASSERT_TRUE(h.connect(clientData(productAddress(i), kProductClientType))->connectionSuccesful);
        peers.push_back(connectPeer(productAddress(i), kProductClientType));
    }
    // The requests are sent before the first pass, so the service finds many of them waiting at
    // once. They come from new REQ peers, while the session peers stay connected.
    for (int i = 0; i < kClients; ++i)
        h.requester(productAddress(i)).send("disconnect", {{"senderID", productAddress(i)}, {"value", 0}},
                                            serviceAddress());
    // Their session sockets still have their clients: closed in turn, each would pause 100 ms.
    const auto start = std::chrono::steady_clock::now();
    // Several passes may be needed, since one need not take in the whole batch; the count of 200
    // only keeps a failure from looping for good.
    for (int pass = 0; pass < 200 && h.middleware->sessionCount() > 0; ++pass) h.pass(100ms);
    EXPECT_EQ(h.middleware->sessionCount(), 0u);
    // Half of what closing in turn would take: 50 pauses of 100 ms are 5 s, so the bound is 2.5 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kClients * 100 / 2));
    // Ending a session and closing its socket are separate steps: the session count can be zero
    // while sockets still wait. This finishes them, so that none is left over for later tests.
    finishWaitingCloses();
    EXPECT_EQ(socketsWaitingForClose(), 0u);
}

TEST_F(PeerlessSessionTest, ReconnectOverASessionWithItsClientBindsTheAddressAtOnce) {
    const std::string id = "ipc://TestReconnectingWithPeer";
    ASSERT_TRUE(h.connect(clientData(id, kRuntimeClientType))->connectionSuccesful);
    std::unique_ptr<ScriptedPeer> first = connectPeer(id, kRuntimeClientType);
    // The old endpoint, whose client is still connected, waits for its close pause elsewhere.
    ASSERT_TRUE(h.connect(clientData(id, kRuntimeClientType))->connectionSuccesful);
    // The first client leaves only after the reconnect has been answered, so the address had to be
    // bound anew while the old endpoint still had its client.
    first.reset();
    // Returns once the service has handled this client's message, which shows that the address
    // leads to the new endpoint.
    std::unique_ptr<ScriptedPeer> second = connectPeer(id, kRuntimeClientType);
    // One request from each client: the second one's arrived through the new session.
    EXPECT_EQ(h.runtime.versionRequests.size(), 2u);
}

}  // namespace
