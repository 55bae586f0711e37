// nanomsg's count of a socket's connections against the census of the process's descriptors: peers
// that leave right after their handshake, live peers, peers that have left.
#include "RawPeer.h"
#include "ServiceTestSupport.h"

#include "ipc/IPCSocket.h"
#include "ipc/SocketPeerCensus.h"
#include "ipc/service/ServiceEndpoint.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;
using namespace std::chrono_literals;

namespace {

std::optional<int> censusAt(const std::string& address) { return SocketPeerCensus::take().peersAt(address); }

TEST(StaleConnectionCountTest, PeerLeavingRightAfterItsHandshakeStaysCountedAndLocksThePairSocket) {
    TempEnvironment env;
    const std::string address = "ipc://TestStaleCount";
    auto endpoint = std::make_unique<IPCSocket>(nullptr, address, IPCEndpointType::PairBind, kServiceSendFlags);
    ASSERT_FALSE(openServiceEndpoint(*endpoint).failed());

    const std::optional<int> peers =
        hitAndRunUntilCountedForGood(address, [&endpoint] { return endpoint->currentConnections(); });
    ASSERT_TRUE(peers) << "every one of 5000 hit-and-run peers was seen leaving";
    RecordProperty("hit_and_run_peers_until_stale", *peers);

    // Nothing of that connection is left but nanomsg's pipe, and the count does not recover.
    EXPECT_EQ(censusAt(address), 0);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(endpoint->currentConnections(), 1);
    // Its one pipe taken, the Pair socket closes each new peer right after the handshake.
    EXPECT_TRUE(closesPeersAfterHandshake(address, kPairProtocol, 2s));
    EXPECT_TRUE(closesPeersAfterHandshake(address, kPairProtocol, 2s));

    // Closed and bound again, the endpoint serves a client.
    endpoint->closeNow();
    endpoint = std::make_unique<IPCSocket>(nullptr, address, IPCEndpointType::PairBind, kServiceSendFlags);
    ASSERT_FALSE(openServiceEndpoint(*endpoint).failed());
    EXPECT_EQ(endpoint->currentConnections(), 0);
    EXPECT_FALSE(closesPeersAfterHandshake(address, kPairProtocol, 300ms));
}

TEST(SocketPeerCensusTest, CountsTheLiveConnectionsOfTheProcesssOwnBoundSockets) {
    TempEnvironment env;
    IPCSocket withPeer(nullptr, "ipc://TestCensusA", IPCEndpointType::PairBind, kServiceSendFlags);
    IPCSocket withoutPeer(nullptr, "ipc://TestCensusB", IPCEndpointType::PairBind, kServiceSendFlags);
    ASSERT_FALSE(openServiceEndpoint(withPeer).failed());
    ASSERT_FALSE(openServiceEndpoint(withoutPeer).failed());
    auto client = std::make_unique<ScriptedPeer>("ipc://TestCensusClient", IPCEndpointType::PairConnect,
                                                 "ipc://TestCensusA");
    for (int round = 0; round < 500 && withPeer.currentConnections() < 1; ++round) std::this_thread::sleep_for(2ms);
    ASSERT_EQ(withPeer.currentConnections(), 1);

    const SocketPeerCensus census = SocketPeerCensus::take();
    ASSERT_TRUE(census.known());
    EXPECT_EQ(census.peersAt("ipc://TestCensusA"), 1);
    EXPECT_EQ(census.peersAt("ipc://TestCensusB"), 0);
    // The client's own connecting socket is no endpoint of this process.
    EXPECT_EQ(census.peersAt("ipc://TestCensusClient"), std::nullopt);
    EXPECT_EQ(census.peersAt("ipc://TestNobodyBindsThis"), std::nullopt);
    EXPECT_EQ(census.peersAt("tcp://127.0.0.1:9"), std::nullopt);

    client.reset();
    for (int round = 0; round < 500 && censusAt("ipc://TestCensusA") != 0; ++round) std::this_thread::sleep_for(2ms);
    EXPECT_EQ(censusAt("ipc://TestCensusA"), 0) << "a peer that has left is not counted";
}

}  // namespace
