/*
 * Tests two receiving sockets of the service over real ipc connections: the one through which an
 * update helper asks for a shutdown, and the one that takes redirect URIs handed over by
 * short-lived senders. Each test plays the service's loop itself, waiting until the socket is
 * readable and then receiving, and what was accepted ends up in a recording callback. The
 * hand-over tests run senders on threads and in child processes at the same time and check that
 * each URI arrives exactly once.
 */
#include "ChildProcess.h"
#include "ServiceTestSupport.h"

#include "foundation/VelkErrorCategory.h"
#include "ipc/IPCAddress.h"
#include "ipc/service/ProtocolHandlerReceiverSocket.h"
#include "ipc/service/VelkUpdateHelperSocket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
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

// The socket is opened in SetUp because a fatal assertion cannot be used in a constructor.
class UpdateHelperSocketTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(socket.open().failed()); }

    TempEnvironment env;
    LogCapture log;
    RecordingShutdownCallback callback;
    // Takes the address of the callback, so it is declared after it and destroyed before it.
    VelkUpdateHelperSocket socket{&callback};
};

TEST_F(UpdateHelperSocketTest, RequestReachesTheCallbackAndRepliesCarryNoPayload) {
    ScriptedPeer helper("ipc://TestPellock", IPCEndpointType::PairConnect, updateHelperAddress());
    helper.send("requestShutdownForInstallation",
                {{"module", "/opt/product/lib.so"}, {"title", "Product"}, {"shutdownVelkClients", false}});
    EXPECT_FALSE(receiveWhenReady(socket).failed());
    ASSERT_EQ(callback.requests.size(), 1u);
    EXPECT_EQ(callback.requests[0], (ShutdownForInstallationRequest{"Product", "/opt/product/lib.so", false}));

    // This request lacks the title. It is still received without an error, but the callback is not
    // called again. The log line appears for both requests, so it does not prove that one was
    // passed on.
    helper.send("requestShutdownForInstallation", {{"module", "/opt/product/lib.so"}, {"shutdownVelkClients", true}});
    EXPECT_FALSE(receiveWhenReady(socket).failed());
    EXPECT_EQ(callback.requests.size(), 1u);
    EXPECT_EQ(log.count("info|shutdown request received"), 2u);

    helper.send("ping");
    EXPECT_FALSE(receiveWhenReady(socket).failed());
    EXPECT_TRUE(log.contains("warning|Unknown message type ping"));
    // Covers everything sent so far: a reply to either request would turn up here as well as one
    // to the unknown ping.
    EXPECT_FALSE(helper.next(200ms));

    // Both replies are sent before the helper reads, and the loop expects them in the order of
    // sending.
    socket.sendShutdownForInstallationDone();
    socket.sendShutdownForInstallationCancelled();
    for (const char* type : {"shutdownForInstallationDone", "shutdownForInstallationCancelled"}) {
        std::optional<IPCMessageData> reply = helper.next();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->messageType, type);
        // Replies carry the service's own helper address as destination, not the ID the helper
        // connected with.
        EXPECT_EQ(reply->destinationID, updateHelperAddress());
        EXPECT_TRUE(reply->payload.is_null());
    }
}

TEST_F(UpdateHelperSocketTest, ReplyToAVanishedHelperCostsOneSecondAtMost) {
    { ScriptedPeer helper("ipc://TestPellock", IPCEndpointType::PairConnect, updateHelperAddress()); }
    const auto start = std::chrono::steady_clock::now();
    socket.sendShutdownForInstallationDone();
    // Leaves half a second of slack above the one second in the test's name.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
}

class UriHandOverTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(receiver.open().failed()); }

    // Runs the service's side until count hand-overs have arrived or the limit passes, then one
    // more short pass so that a duplicate would show.
    void receiveUntil(std::size_t count, std::chrono::seconds limit = 60s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        // Each wait ends after 200 ms at the latest, so the limit is checked even when nothing
        // arrives.
        while (callback.uris.size() < count && std::chrono::steady_clock::now() < end) {
            waitForReadable({receiver.receiveDescriptor()}, 200);
            receiver.receive();
        }
        waitForReadable({receiver.receiveDescriptor()}, 300);
        receiver.receive();
    }

    // Concurrent senders arrive in no fixed order, so the lists are compared sorted. Duplicates
    // are kept, which makes a URI that arrived twice fail the comparison.
    std::vector<std::string> receivedSorted() const {
        std::vector<std::string> uris = callback.uris;
        std::sort(uris.begin(), uris.end());
        return uris;
    }

    TempEnvironment env;
    LogCapture log;
    RecordingUriCallback callback;
    ProtocolHandlerReceiverSocket receiver{&callback};
};

// The callback gets the full URI while the log line stops before the "?", so the login code stays
// out of the log.
TEST_F(UriHandOverTest, RedirectUriArrivesWholeAndItsQueryIsNeverLogged) {
    const std::string uri = "net-brannor-qorvane://login?code=SECRET&state=S";
    // Starts as a failure, so the check after the join passes only if the sender stored a success.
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

// The message type does not decide, only whether "uri" is text. "SomethingElse" is therefore
// accepted, and its fragment is cut from the log line but kept in the received URI.
TEST_F(UriHandOverTest, EveryMessageWithATextUriIsAHandOver) {
    ScriptedPeer sender("ipc://TestQorvaneRedirect", IPCEndpointType::PushConnect, redirectAddress());
    sender.send("SomethingElse", {{"uri", "net-brannor-qorvane://signin#frag"}});
    EXPECT_FALSE(receiveWhenReady(receiver).failed());
    EXPECT_TRUE(log.contains("info|Received protocol handler URI: uri=net-brannor-qorvane://signin"));

    // A number in place of the text is refused with an error; the last good URI stays and the
    // callback is not called.
    sender.send("ProtocolHandler", {{"uri", 5}});
    const ErrorCode result = receiveWhenReady(receiver);
    EXPECT_EQ(result.value, VelkIpcFailure);
    EXPECT_TRUE(log.contains("error|Failed to decode ProtocolHandlerMessage"));
    EXPECT_EQ(receiver.receivedUri(), "net-brannor-qorvane://signin#frag");
    EXPECT_EQ(callback.uris.size(), 1u);
}

TEST_F(UriHandOverTest, SendersWhileAnotherLingersAllArriveOnce) {
    // "signin" is still lingering when the browser's login redirect follows; then a burst at once.
    std::vector<std::string> expected;
    std::vector<std::thread> senders;
    // One int for each sender, sized before the first thread starts. A vector<bool> would pack its
    // flags together, and threads writing neighbouring ones would race.
    std::vector<int> failures(12, 0);
    for (int i = 0; i < 12; ++i) {
        expected.push_back("net-brannor-qorvane://login/?n=" + std::to_string(i));
        // The first four senders start 150 ms apart and the other eight straight after them.
        // Receiving begins only when all twelve have been started, so the early ones have to wait.
        if (i < 4) std::this_thread::sleep_for(150ms);
        // The URI is copied into the thread, because later push_backs may move the strings of
        // expected while the thread is still reading.
        senders.emplace_back([&failures, i, uri = expected[i]] { failures[i] = sendProtocolHandlerUri(uri).failed(); });
    }
    receiveUntil(expected.size());
    // The results may be read only after the joins, since the threads write them.
    for (std::thread& sender : senders) sender.join();
    EXPECT_EQ(failures, std::vector<int>(12, 0));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(receivedSorted(), expected);
}

// Six processes and one thread send at once, seven hand-overs in all, so they share no state that
// could put them in order.
TEST_F(UriHandOverTest, SenderProcessesAndThreadsAtOnceAllArriveOnce) {
    std::vector<std::string> expected;
    std::vector<std::unique_ptr<ChildProcess>> processes;
    for (int i = 0; i < 6; ++i) {
        expected.push_back("net-brannor-qorvane://login/?p=" + std::to_string(i));
        processes.push_back(std::make_unique<ChildProcess>(
            buildPath("source/ipc/service/tests/ipcservice_redirect_sender"), std::vector<std::string>{expected.back()}));
        ASSERT_TRUE(processes.back()->started());
    }
    expected.push_back("net-brannor-qorvane://signin");
    ErrorCode threadSent = makeVelkCode(VelkGeneralFailure);
    // Copies the URI and leaves the vector to the test's own thread.
    std::thread sender([&threadSent, uri = expected.back()] { threadSent = sendProtocolHandlerUri(uri); });
    receiveUntil(expected.size());
    sender.join();
    EXPECT_FALSE(threadSent.failed());
    // Each process ends on its own after its linger: nothing is taken from it after the send.
    for (auto& process : processes) EXPECT_EQ(process->readLine(30s), "sent");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(receivedSorted(), expected);
}

}  // namespace
