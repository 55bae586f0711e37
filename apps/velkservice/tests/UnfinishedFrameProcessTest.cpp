// The real service against peers that announce large messages and never finish them: what they
// cost the service in memory, and a product client served right after them.
#include "OfflineHollinTest.h"

#include "RawPeer.h"
#include "ServiceTestSupport.h"
#include "ipc/IPCAddress.h"

#include <gtest/gtest.h>

#include <fstream>

namespace Brannor::Velk::Testing {
namespace {

using namespace std::chrono_literals;

long residentKilobytes(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

using UnfinishedFrameProcessTest = OfflineHollinTest;

TEST_F(UnfinishedFrameProcessTest, FortyPeersWithUnfinishedLargeFramesCostLittleMemory) {
    auto process = startRunning();
    expectPingAnswered();
    const long before = residentKilobytes(process->pid());

    // Each one announces 16 MiB and sends all of it but the last byte. The service refuses a frame
    // larger than it takes at its announcement and closes the connection.
    const auto peers = peersWithUnfinishedFrames(40, 16 * 1024 * 1024);
    for (const auto& peer : peers) {
        ASSERT_TRUE(peer->valid());
        EXPECT_TRUE(peer->closedByOtherSide(kLimit));
    }
    // What they cost, whatever the build's own footprint (a sanitizer's is large). 16 MiB held for
    // each of them would be over 640 MB.
    const long grown = residentKilobytes(process->pid()) - before;
    EXPECT_LT(grown, 100 * 1024) << grown << " kB more resident";
    RecordProperty("resident_growth_kB", std::to_string(grown));

    const std::string sender = "ipc://AfterFrames1.0" + std::string(32, 'A');
    ScriptedPeer product(sender, IPCEndpointType::Req, serviceAddress());
    ASSERT_FALSE(product.send("connect", payloadOf(clientData(sender, kProductClientType)), serviceAddress()).failed());
    std::optional<IPCMessageData> reply = product.next(5s);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->messageType, "connectResponse");
    EXPECT_TRUE(reply->payload.value("connectionSuccesful", false));
}

}  // namespace
}  // namespace Brannor::Velk::Testing
