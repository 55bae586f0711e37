// Sequences that end with nobody connected end in the real service's idle exit: also after a
// desktop app was launched that never connected, and after a ping that no connect followed.
#include "OfflineHollinTest.h"

#include "ChildProcess.h"
#include "Hollin.h"
#include "ServiceTestSupport.h"
#include "SessionClients.h"
#include "ipc/IPCAddress.h"

#include <gtest/gtest.h>

namespace Brannor::Velk::Testing {
namespace {

using namespace std::chrono_literals;

class IdleExitProcessTest : public OfflineHollinTest {
protected:
    IdleExitProcessTest() { writeSettings("{\"environmentType\":\"production\",\"exitPeriodKeepAlive\":1}"); }

    bool disconnect(const std::string& sender, std::int32_t clientType) {
        const std::optional<IPCMessageData> reply =
            request(sender, "disconnect", {{"senderID", sender}, {"value", clientType}});
        return reply && reply->messageType == "disconnectResponse";
    }
};

TEST_F(IdleExitProcessTest, DesktopAppLaunchedThatNeverConnectsKeepsTheServiceOnlyForALaunchsWait) {
    const std::string starts = installRecordingDesktopApp();
    auto service = startRunning();

    // A host with a product and a runtime client: the product opens the desktop app, which starts
    // and ends without connecting; then the host ends normally.
    ConnectedClient product(senderID("HostProduct"), kProductClientType);
    ConnectedClient runtime(senderID("HostRuntime"), kRuntimeClientType);
    ASSERT_TRUE(product.accepted);
    ASSERT_TRUE(runtime.accepted);
    ASSERT_FALSE(product.session->send("openQOR").failed());
    ASSERT_TRUE(waitUntil([&] { return !readFile(starts).empty(); }, kLimit)) << readHollinLog();
    ASSERT_TRUE(disconnect(runtime.sender, kRuntimeClientType));
    ASSERT_TRUE(disconnect(product.sender, kProductClientType));
    ASSERT_TRUE(waitUntil([] { return logHas("No clients or GUI connected - will exit in 1s"); }, kLimit));

    // Within the delay two more clients: one says "disconnect", one is killed and reclaimed.
    ConnectedClient second(senderID("SecondProduct"), kProductClientType);
    ASSERT_TRUE(second.accepted);
    ASSERT_TRUE(disconnect(second.sender, kProductClientType));
    const std::string killed = senderID("KilledProduct");
    ChildProcess peer(buildPath("apps/velkservice/tests/velkservice_product_peer"), {killed});
    ASSERT_TRUE(peer.started());
    ASSERT_EQ(peer.readLine(kLimit), "connected");
    peer.kill();

    EXPECT_EQ(service->waitForExit(std::chrono::seconds(kDesktopAppLaunchWaitSeconds) + kLimit), 0)
        << readHollinLog();
    EXPECT_TRUE(logHas("Client " + killed + " has had no connection to its session"));
    EXPECT_TRUE(logHas("The launched desktop app has not connected within 30s: no longer waiting for it"));
}

TEST_F(IdleExitProcessTest, PingThatNoConnectFollowsPutsTheExitOffOnly) {
    auto service = startRunning();
    ConnectedClient product(senderID("Product"), kProductClientType);
    ASSERT_TRUE(product.accepted);
    ASSERT_TRUE(disconnect(product.sender, kProductClientType));
    ASSERT_TRUE(waitUntil([] { return logHas("No clients or GUI connected - will exit in 1s"); }, kLimit));
    // A library asks whether the service is there, and its product goes before it connects.
    expectPingAnswered();
    EXPECT_EQ(service->waitForExit(kLimit), 0) << readHollinLog();
}

}  // namespace
}  // namespace Brannor::Velk::Testing
