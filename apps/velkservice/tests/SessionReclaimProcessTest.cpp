// Sessions whose client has gone, in the real service: connects that nobody follows up, a product
// killed with SIGKILL, a runtime session closed without "disconnect". The service ends them, serves
// the next clients and ends when idle; a stop signal still ends its long idle wait at once.
#include "OfflineHollinTest.h"

#include "ChildProcess.h"
#include "ServiceTestSupport.h"
#include "SessionClients.h"
#include "ipc/IPCAddress.h"

#include <gtest/gtest.h>

#include <thread>

namespace Brannor::Velk::Testing {
namespace {

using namespace std::chrono_literals;

// Far beyond the grace of a session without a peer, far below "never".
constexpr auto kReclaimLimit = 12s;

std::string reclaimLine(const std::string& sender, std::int32_t clientType) {
    return std::string(clientType == kRuntimeClientType ? "Runtime client " : "Client ") + sender +
           " has had no connection to its session";
}

class SessionReclaimProcessTest : public OfflineHollinTest {
protected:
    SessionReclaimProcessTest() { writeSettings("{\"environmentType\":\"production\",\"exitPeriodKeepAlive\":1}"); }
};

TEST_F(SessionReclaimProcessTest, FloodOfConnectsNobodyFollowsUpLocksNoClientOut) {
    auto service = startRunning();
    EnvelopeRequester flooder;
    int accepted = 0;
    for (int i = 0; i < 700; ++i) {
        const std::int32_t type = i % 2 == 0 ? kProductClientType : kRuntimeClientType;
        const std::optional<ConnectResponse> answer =
            flooder.connect(clientData(indexedSender("Flood", i), type, "Flood" + std::to_string(i)));
        ASSERT_TRUE(answer) << "connect " << i << " unanswered";
        if (answer->connectionSuccesful) ++accepted;
    }
    ASSERT_GT(accepted, 0);

    // Right after the flood, not a grace later: the sessions nobody connected to make room.
    ConnectedClient product(indexedSender("RealProduct", 1), kProductClientType);
    ConnectedClient runtime(indexedSender("RealRuntime", 2), kRuntimeClientType);
    ASSERT_TRUE(product.accepted);
    ASSERT_TRUE(runtime.accepted);
    EXPECT_TRUE(runtime.servedOnItsSession());

    // Every session of the flood ends, as a "disconnect" would end it.
    EXPECT_TRUE(waitUntil(
        [&] {
            const std::string log = readHollinLog();
            return countOf(log, " has had no connection to its session") == static_cast<std::size_t>(accepted);
        },
        kReclaimLimit))
        << accepted << " accepted, " << countOf(readHollinLog(), " has had no connection to its session")
        << " ended";
    // Clients whose session sockets are connected stay.
    std::this_thread::sleep_for(std::chrono::seconds(kPeerlessSessionGraceSeconds + kSessionPeerCheckSeconds + 1));
    EXPECT_TRUE(runtime.servedOnItsSession());
    EXPECT_FALSE(logHas(reclaimLine(product.sender, kProductClientType)));
    EXPECT_FALSE(logHas(reclaimLine(runtime.sender, kRuntimeClientType)));
}

TEST_F(SessionReclaimProcessTest, SessionsOfGoneClientsEndAndTheServiceThenEndsWhenIdle) {
    auto service = startRunning();
    const std::string killedProduct = indexedSender("KilledProduct", 1);
    ChildProcess product(buildPath("apps/velkservice/tests/velkservice_product_peer"), {killedProduct});
    ASSERT_TRUE(product.started());
    ASSERT_EQ(product.readLine(kLimit), "connected");
    auto released = std::make_unique<ConnectedClient>(indexedSender("ReleasedRuntime", 2), kRuntimeClientType);
    ASSERT_TRUE(released->servedOnItsSession());
    // A live runtime session is never ended for its silence.
    ConnectedClient silent(indexedSender("SilentRuntime", 3), kRuntimeClientType);
    ASSERT_TRUE(silent.accepted);

    product.kill();
    released.reset();  // the session socket closes, no "disconnect" is said
    EXPECT_TRUE(waitUntil(
        [&] {
            return logHas(reclaimLine(killedProduct, kProductClientType)) &&
                   logHas(reclaimLine(indexedSender("ReleasedRuntime", 2), kRuntimeClientType));
        },
        kReclaimLimit))
        << readHollinLog();
    std::this_thread::sleep_for(std::chrono::seconds(kPeerlessSessionGraceSeconds + kSessionPeerCheckSeconds));
    EXPECT_TRUE(silent.servedOnItsSession());
    EXPECT_TRUE(service->running());

    silent.session.reset();
    EXPECT_EQ(service->waitForExit(kReclaimLimit + kLimit), 0) << readHollinLog();
    const std::string log = readHollinLog();
    const std::size_t lastReclaim = log.find(reclaimLine(silent.sender, kRuntimeClientType));
    ASSERT_NE(lastReclaim, std::string::npos) << log;
    EXPECT_NE(log.find("No clients or GUI connected - will exit in 1s", lastReclaim), std::string::npos) << log;
    EXPECT_NE(log.find("Removing client " + killedProduct), std::string::npos) << "the engine forgot the product";
}

TEST_F(SessionReclaimProcessTest, StopSignalEndsTheIdleWaitAtOnce) {
    auto service = startRunning();
    ScriptedPeer app("ipc://TestQorvane", IPCEndpointType::PairConnect, guiServiceAddress());
    ASSERT_FALSE(app.send("connect", {{"protocolVersion", 1}, {"minProtocolVersion", 1}}).failed());
    ASSERT_TRUE(app.next(kLimit));
    std::this_thread::sleep_for(1s);  // well into a wait without deadline
    service->terminate();
    // Without a wake-up the wait would run its full length.
    EXPECT_EQ(service->waitForExit(3s), 0);
    EXPECT_TRUE(logHas("Stop signal received - terminating"));
}

}  // namespace
}  // namespace Brannor::Velk::Testing
