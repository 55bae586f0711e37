#include "ServiceTestSupport.h"

#include "foundation/VelkErrorCategory.h"
#include "ipc/IPCAddress.h"
#include "ipc/service/ProtocolHandlerReceiverSocket.h"
#include "ipc/service/VelkUpdateHelperSocket.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;
using namespace std::chrono_literals;

namespace {

class RecordingShutdownCallback final : public IVelkUpdateHelperSocketCallback {
public:
    void requestShutdownForInstallation(const ShutdownForInstallationRequest& request) override {
        requests.push_back(request);
    }
    std::vector<ShutdownForInstallationRequest> requests;
};

class RecordingUriCallback final : public IProtocolHandlerSocketCallback {
public:
    void onProtocolHandlerUri(const std::string& uri) override { uris.push_back(uri); }
    std::vector<std::string> uris;
};

class UpdateHelperSocketTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(socket.open().failed()); }

    TempEnvironment env;
    LogCapture log;
    RecordingShutdownCallback callback;
    VelkUpdateHelperSocket socket{&callback};
};

TEST_F(UpdateHelperSocketTest, RequestReachesTheCallbackAndRepliesCarryNoPayload) {
    ScriptedPeer helper("ipc://TestPellock", IPCEndpointType::PairConnect, updateHelperAddress());
    helper.send("requestShutdownForInstallation",
                {{"module", "/opt/product/lib.so"}, {"title", "Product"}, {"shutdownVelkClients", false}});
    EXPECT_FALSE(receiveWhenReady(socket).failed());
    ASSERT_EQ(callback.requests.size(), 1u);
    EXPECT_EQ(callback.requests[0], (ShutdownForInstallationRequest{"Product", "/opt/product/lib.so", false}));

    helper.send("requestShutdownForInstallation", {{"module", "/opt/product/lib.so"}, {"shutdownVelkClients", true}});
    EXPECT_FALSE(receiveWhenReady(socket).failed());
    EXPECT_EQ(callback.requests.size(), 1u);
    EXPECT_EQ(log.count("info|shutdown request received"), 2u);

    helper.send("ping");
    EXPECT_FALSE(receiveWhenReady(socket).failed());
    EXPECT_TRUE(log.contains("warning|Unknown message type ping"));
    EXPECT_FALSE(helper.next(200ms));

    socket.sendShutdownForInstallationDone();
    socket.sendShutdownForInstallationCancelled();
    for (const char* type : {"shutdownForInstallationDone", "shutdownForInstallationCancelled"}) {
        std::optional<IPCMessageData> reply = helper.next();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->messageType, type);
        EXPECT_EQ(reply->destinationID, updateHelperAddress());
        EXPECT_TRUE(reply->payload.is_null());
    }
}

TEST_F(UpdateHelperSocketTest, ReplyToAVanishedHelperCostsOneSecondAtMost) {
    { ScriptedPeer helper("ipc://TestPellock", IPCEndpointType::PairConnect, updateHelperAddress()); }
    const auto start = std::chrono::steady_clock::now();
    socket.sendShutdownForInstallationDone();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
}

class UriHandOverTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(receiver.open().failed()); }

    TempEnvironment env;
    LogCapture log;
    RecordingUriCallback callback;
    ProtocolHandlerReceiverSocket receiver{&callback};
};

TEST_F(UriHandOverTest, RedirectUriArrivesWholeAndItsQueryIsNeverLogged) {
    const std::string uri = "net-brannor-qorvane://login?code=SECRET&state=S";
    ErrorCode sent = makeVelkCode(VelkGeneralFailure);
    std::thread sender([&] { sent = sendProtocolHandlerUri(uri); });
    // The service takes the hand-over only when its loop comes round to it.
    std::this_thread::sleep_for(700ms);
    EXPECT_FALSE(receiveWhenReady(receiver).failed());
    sender.join();
    EXPECT_FALSE(sent.failed());
    EXPECT_EQ(callback.uris, std::vector<std::string>{uri});
    EXPECT_EQ(receiver.receivedUri(), uri);
    EXPECT_TRUE(log.contains("info|Received protocol handler URI: uri=net-brannor-qorvane://login"));
    EXPECT_FALSE(log.anyLineContains("SECRET"));
}

TEST_F(UriHandOverTest, EveryMessageWithATextUriIsAHandOver) {
    ScriptedPeer sender("ipc://TestQorvaneRedirect", IPCEndpointType::PairConnect, redirectAddress());
    sender.send("SomethingElse", {{"uri", "net-brannor-qorvane://signin#frag"}});
    EXPECT_FALSE(receiveWhenReady(receiver).failed());
    EXPECT_TRUE(log.contains("info|Received protocol handler URI: uri=net-brannor-qorvane://signin"));

    sender.send("ProtocolHandler", {{"uri", 5}});
    const ErrorCode result = receiveWhenReady(receiver);
    EXPECT_EQ(result.value, VelkIpcFailure);
    EXPECT_TRUE(log.contains("error|Failed to decode ProtocolHandlerMessage"));
    EXPECT_EQ(receiver.receivedUri(), "net-brannor-qorvane://signin#frag");
    EXPECT_EQ(callback.uris.size(), 1u);
}

}  // namespace
