/*
 * Drives the service end of the desktop app's pair connection and checks what crosses it in both
 * directions. A test plays the app with a peer that sends messages; a pass of the harness lets the
 * service receive them, and the effects are read from the engine's counters, the log and the state
 * flags. Calls through gui() go the other way, and the app reads them in order, so an earlier
 * reply has to be taken before a later push can be checked. Graces and time-outs run on the
 * harness's clocks, which the tests move by hand, while steady_clock measures whether a call
 * really blocked.
 */
#include "ChildProcess.h"
#include "RawPeer.h"
#include "ServiceTestSupport.h"

#include "foundation/VelkErrorCategory.h"
#include "ipc/IPCAddress.h"
#include "ipc/service/LoopDeadlines.h"
#include "ipc/service/VelkServiceGuiSocket.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;
using namespace std::chrono_literals;

namespace {

// Both fields are needed for a connect to be readable: the unreadable-payload test leaves out
// minProtocolVersion and gets a failure.
const nlohmann::json kConnect = {{"protocolVersion", 1}, {"minProtocolVersion", 1}};

class DesktopAppEndpointTest : public ::testing::Test {
protected:
    IGuiClient& gui() { return *h.engine.gui; }

    // Fits the first connect of a test alone, since it expects the counter to be exactly 1. It
    // leaves connectResponse unread, so a test that reads from the app afterwards must take that
    // message first. A failed ASSERT here returns from this helper and not from the test that
    // called it.
    void connectApp(ScriptedPeer& app) {
        app.send("connect", kConnect);
        h.pass();
        ASSERT_EQ(h.engine.guiConnectedCalls, 1);
    }

    // googletest builds a new fixture for each test, so counters, log and clocks start afresh.
    // Peers are locals of the test bodies and so are gone before the harness is destroyed.
    ServiceHarness h;
};

// Nine pushes are called before loginInProgress, and all of them report success. Since the app
// reads in order, finding loginInProgress first shows that the nine were dropped silently rather
// than sent or held back.
TEST_F(DesktopAppEndpointTest, NothingButLoginInProgressBeforeConnectThenStateWithTheConnect) {
    ScriptedPeer app("ipc://TestQorvane", IPCEndpointType::PairConnect, guiServiceAddress());
    // Attached, though not connected: sends do not wait for an app to come.
    app.send("ping");
    h.pass();
    ASSERT_TRUE(app.next());  // pingRsp
    EXPECT_FALSE(gui().updateNotificationState({}).failed());
    EXPECT_FALSE(gui().logoutResponse({}).failed());
    EXPECT_FALSE(gui().loginStatusChanged({}).failed());
    EXPECT_FALSE(gui().internetStatus(true).failed());
    EXPECT_FALSE(gui().retryPendingConsumesResponse().failed());
    EXPECT_FALSE(gui().loginPressedResponse(true).failed());
    EXPECT_FALSE(gui().loginPressedResponse().failed());
    EXPECT_FALSE(gui().protocolHandlerResponse(true).failed());
    EXPECT_FALSE(gui().connectResponse({}).failed());
    EXPECT_FALSE(gui().loginInProgress().failed());

    std::optional<IPCMessageData> first = app.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->messageType, "loginInProgress");
    EXPECT_EQ(first->destinationID, guiServiceAddress());
    // Waits a little for a message that must not come; a push that was queued instead of dropped
    // would show up here.
    EXPECT_FALSE(app.next(200ms));

    // Values other than the defaults, so that the comparison of the reply with uiState at the end
    // cannot succeed on an empty state.
    h.engine.uiState.coreState.loggedInState = 1;
    h.engine.uiState.coreState.userLoginInfo.username = "Ann";
    // Armed beforehand so that the missing exit deadline after the connect shows that the connect
    // cleared it.
    h.middleware->armIdleExit();
    app.send("connect", kConnect);
    h.pass();
    EXPECT_TRUE(h.log.contains("info|GUI connected, sending UI State data"));
    EXPECT_EQ(h.engine.guiConnectedCalls, 1);
    EXPECT_FALSE(h.middleware->exitDeadline());
    // The engine answered inside the receive, so the reply is already there.
    std::optional<IPCMessageData> reply = app.next(0ms);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->messageType, "connectResponse");
    EXPECT_EQ(reply->destinationID, guiServiceAddress());
    EXPECT_EQ(fromJson<HollinUIState>(reply->payload, {}), h.engine.uiState);
}

TEST_F(DesktopAppEndpointTest, PushesAfterConnectCarryTheirPayloadsAndTheServiceAddress) {
    ScriptedPeer app("ipc://TestQorvane", IPCEndpointType::PairConnect, guiServiceAddress());
    connectApp(app);
    ASSERT_TRUE(app.next());  // connectResponse

    NotificationsState notifications;
    notifications.nointernetwarning = true;
    LogoutResponse logout;
    logout.value = true;
    // One row for each push. The call is kept as a function so that it runs inside the loop,
    // whereas the expected payload is computed while the table is built; the state it is made from
    // must not change in between. A nullptr payload stands for JSON null, a message without a
    // body.
    struct Push {
        std::function<ErrorCode()> call;
        std::string type;
        nlohmann::json payload;
        std::string logLine;
    };
    const std::vector<Push> pushes = {
        {[&] { return gui().updateNotificationState(notifications); }, "updatenotificationstate",
         *toJson(notifications, {}), "Notifying GUI of current notification state"},
        {[&] { return gui().logoutResponse(logout); }, "logoutResponse", *toJson(logout, {}),
         "Notifying GUI of logout request response"},
        {[&] { return gui().loginStatusChanged(h.engine.uiState); }, "loginStatusChanged",
         *toJson(h.engine.uiState, {}), "Notifying GUI of login status change"},
        {[&] { return gui().internetStatus(false); }, "internetStatus", {{"internetConnected", false}},
         "Notifying GUI of internet Connection update"},
        {[&] { return gui().retryPendingConsumesResponse(); }, "retryPendingConsumesResponse", nullptr,
         "Notify GUI of retry pending consumes done"},
        {[&] { return gui().loginPressedResponse(false); }, "loginPressedResponse",
         {{"loginPressedSuccess", false}}, "Notify GUI of login press done"},
        {[&] { return gui().loginPressedResponse(); }, "loginPressedResponse", nullptr,
         "Notify GUI of login press done"},
        {[&] { return gui().protocolHandlerResponse(true); }, "protocolHandlerResponse", {{"value", true}},
         "Notify GUI of protocol handler done"},
        {[&] { return gui().loginInProgress(); }, "loginInProgress", nullptr, "Notifying GUI of login in progress"},
    };
    for (const Push& push : pushes) {
        SCOPED_TRACE(push.type);
        EXPECT_FALSE(push.call().failed());
        // Each push is read before the next one is made, so a missing or extra message is reported
        // under the row that caused it.
        std::optional<IPCMessageData> message = app.next();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->messageType, push.type);
        EXPECT_EQ(message->destinationID, guiServiceAddress());
        EXPECT_EQ(message->payload, push.payload);
        EXPECT_TRUE(h.log.contains("info|" + push.logLine));
    }

    app.send("ping");
    h.pass();
    std::optional<IPCMessageData> pong = app.next();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->messageType, "pingRsp");
    // An answer to a ping carries an empty destination, unlike the pushes above, which carry the
    // service address.
    EXPECT_EQ(pong->destinationID, "");
}

TEST_F(DesktopAppEndpointTest, MessagesOfTheAppReachTheEngine) {
    ScriptedPeer app("ipc://TestQorvane", IPCEndpointType::PairConnect, guiServiceAddress());
    connectApp(app);
    // The calls function is run after the pass and must give 1, so each row has to reach its own
    // counter once. Rows that have no counter to look at return a constant 1 and rest on their log
    // line.
    struct Case {
        std::string type;
        nlohmann::json payload;
        std::string logLine;
        std::function<int()> calls;
    };
    const std::vector<Case> cases = {
        {"loginPressed", nullptr, "info|loginPressed message received", [&] { return h.engine.loginPressedCalls; }},
        {"logoutPressed", {{"value", true}}, "info|logoutPressed message received",
         [&] { return h.engine.logoutPressedCalls; }},
        {"retryPendingConsumes", nullptr, "info|retryPendingConsumes message received",
         [&] { return h.engine.retryPendingConsumesCalls; }},
        {"shutdownForInstallationCancelled", nullptr, "info|shutdownForInstallationCancelled message received",
         [&] { return h.engine.cancelShutdownCalls; }},
        {"flushRetryQueue", {{"value", 2}}, "info|flushRetryQueue message received",
         [&] { return static_cast<int>(h.engine.dismissedWarnings.size()); }},
        {"shutdownForInstallationDone", nullptr, "info|shutdownForInstallationDone message received",
         [] { return 1; }},
        {"bogus", nullptr, "warning|Unknown message type bogus", [] { return 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        app.send(c.type, c.payload);
        // This holds for the unknown type too: it is logged as a warning and does not make the
        // pass fail.
        EXPECT_FALSE(h.pass().failed());
        EXPECT_TRUE(h.log.contains(c.logLine));
        EXPECT_EQ(c.calls(), 1);
    }
    // The row above only counted the entry; this checks that the 2 from the payload's "value"
    // field arrived unchanged.
    EXPECT_EQ(h.engine.dismissedWarnings, std::vector<std::int32_t>{2});
}

TEST_F(DesktopAppEndpointTest, UnreadablePayloadsGiveCodeTwelveAndNoEngineCall) {
    ScriptedPeer app("ipc://TestQorvane", IPCEndpointType::PairConnect, guiServiceAddress());
    connectApp(app);
    ASSERT_TRUE(app.next());  // connectResponse

    // The payload is valid JSON, but the field is called "kind" where the message needs "value".
    app.send("flushRetryQueue", {{"kind", 2}});
    EXPECT_EQ(h.pass().value, VelkIpcFailure);
    EXPECT_TRUE(h.engine.dismissedWarnings.empty());

    // A second connect that cannot be read leaves the app unconnected: pushes stop.
    app.send("connect", {{"protocolVersion", 1}});
    EXPECT_EQ(h.pass().value, VelkIpcFailure);
    EXPECT_EQ(h.engine.guiConnectedCalls, 1);
    // The push still reports success, so the caller cannot tell from the result that nothing was
    // sent; the empty read below shows it.
    EXPECT_FALSE(gui().updateNotificationState({}).failed());
    EXPECT_FALSE(app.next(200ms));
}

// The app is a separate process here so that it can be killed without closing its socket in an
// orderly way.
TEST_F(DesktopAppEndpointTest, VanishedAppCostsNoWaitAndIsTakenForGoneAfterTheGrace) {
    ChildProcess app(buildPath("source/ipc/service/tests/ipcservice_gui_peer"));
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(h.passUntil([&] { return h.engine.state.isGuiConnected; }, 10s));
    // The child prints this once it has received connectResponse, so the kill comes after the
    // whole exchange and not in the middle of it.
    ASSERT_EQ(app.readLine(5s), "connected");
    app.kill();
    ASSERT_TRUE(h.passUntil([&] { return h.middleware->desktopAppPeers() == 0; }));

    // Held for the app, which might come back: no wait, and no departure yet.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(gui().updateNotificationState({}).failed());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    h.middleware->pumpMessages();
    // The peer count is already 0, yet the flag stays set: losing the link and being disconnected
    // are two separate steps with the grace between them.
    EXPECT_TRUE(h.engine.state.isGuiConnected);
    // The loop comes back for it at the end of the grace.
    constexpr auto kBeforeGraceEnds = 200ms;
    // Moves the clock to 200 ms short of the grace. The second step of 200 ms further down lands
    // exactly on its end, so the two checks together show that reaching the limit is enough.
    h.clock.value += std::chrono::nanoseconds(std::chrono::seconds(kDesktopAppPeerlessGraceSeconds) - kBeforeGraceEnds)
                         .count();
    h.middleware->pumpMessages();
    EXPECT_TRUE(h.engine.state.isGuiConnected);
    LoopDeadlines deadlines;
    // A vanished app sends nothing that could wake the loop, so the remaining 200 ms must be
    // offered as a deadline of its own.
    h.middleware->noteNextChecks(deadlines, 0);
    EXPECT_EQ(deadlines.wait(), kBeforeGraceEnds);

    h.clock.value += std::chrono::nanoseconds(kBeforeGraceEnds).count();
    h.middleware->pumpMessages();
    EXPECT_EQ(h.engine.guiDisconnectedCalls, 1);
    EXPECT_FALSE(h.engine.state.isGuiConnected);
    // The departure also arms the exit deadline, as there is no app left to serve.
    EXPECT_TRUE(h.middleware->exitDeadline());

    // Not connected any more: later pushes are not attempted.
    const auto again = std::chrono::steady_clock::now();
    EXPECT_FALSE(gui().loginStatusChanged({}).failed());
    EXPECT_LT(std::chrono::steady_clock::now() - again, 500ms);
}

// Runs four rounds more than kMaxLeftBehindSockets, so the limit is passed while apps still come
// and go. The engine's counters add up over the rounds, which is why they are compared with the
// round number.
TEST_F(DesktopAppEndpointTest, AppsThatLeftWithoutAWordNeverLeaveTheEndpointOpenToALockOut) {
    // Each app that vanishes has the endpoint bound anew once the grace has passed.
    for (int round = 1; round <= static_cast<int>(kMaxLeftBehindSockets) + 4; ++round) {
        {
            // The inner scope destroys the peer at its end, which is how this app leaves without a
            // word.
            ScriptedPeer app("ipc://TestQorvane", IPCEndpointType::PairConnect, guiServiceAddress());
            app.send("connect", kConnect);
            ASSERT_TRUE(h.passUntil([&] { return h.engine.guiConnectedCalls == round; })) << round;
            ASSERT_TRUE(app.next()) << round;  // connectResponse
        }
        ASSERT_TRUE(h.passUntil([&] { return h.middleware->desktopAppPeers() == 0; }));
        h.clock.advanceSeconds(kDesktopAppPeerlessGraceSeconds);
        h.middleware->pumpMessages();
        ASSERT_EQ(h.engine.guiDisconnectedCalls, round);
    }
    // Then a connection dies while it is set up, and nanomsg counts it for ever.
    ASSERT_TRUE(hitAndRunUntilCountedForGood(guiServiceAddress(), [this] { return h.middleware->desktopAppPeers(); }))
        << "no hit-and-run peer stayed counted";
    // Confirms that the endpoint now turns newcomers away. Without this, the last check could
    // succeed even if nothing had been bound anew.
    ASSERT_TRUE(closesPeersAfterHandshake(guiServiceAddress(), kPairProtocol, 2s));
    // The watch finds the silent connection and binds the endpoint anew: the next app is served.
    for (int look = 0; look < 12; ++look) {
        // Advances in small steps with a pump after each, so that the watch gets to look
        // repeatedly instead of seeing one large jump.
        h.clock.value += std::chrono::nanoseconds(kSilentLinkFirstLook).count();
        h.middleware->pumpMessages();
    }
    ScriptedPeer app("ipc://TestQorvane", IPCEndpointType::PairConnect, guiServiceAddress());
    app.send("connect", kConnect);
    // The rounds gave kMaxLeftBehindSockets + 4 connects, and this app adds one more.
    EXPECT_TRUE(h.passUntil([&] { return h.engine.guiConnectedCalls == static_cast<int>(kMaxLeftBehindSockets) + 5; }))
        << "locked out";
}

TEST_F(DesktopAppEndpointTest, AppDroppedAsUnresponsiveGetsNoPushesAndIsDisconnectedOnce) {
    {
        ScriptedPeer app("ipc://TestQorvane", IPCEndpointType::PairConnect, guiServiceAddress());
        connectApp(app);
        ASSERT_TRUE(app.next());  // connectResponse
        // Three looks at 0, 100 and 120 seconds of the test clock, during which the app sends
        // nothing. By the third it has been dropped, although its socket is still open.
        h.middleware->testClientResponsiveness(2);
        h.clock.advanceSeconds(100);
        h.middleware->testClientResponsiveness(2);
        h.clock.advanceSeconds(20);
        h.middleware->testClientResponsiveness(2);
        EXPECT_TRUE(h.log.contains("info|GUI Client not responding, so forcing disconnect"));
        EXPECT_EQ(h.engine.guiDisconnectedCalls, 1);
        EXPECT_TRUE(h.middleware->exitDeadline());

        EXPECT_FALSE(gui().loginStatusChanged({}).failed());
        EXPECT_FALSE(app.next(300ms)) << "pushes stop with the drop";
    }
    // The app's process is gone as well: nothing more reaches the engine.
    ASSERT_TRUE(h.passUntil([&] { return h.middleware->desktopAppPeers() == 0; }));
    // loginInProgress does not depend on a connected app, so it is tried even with no peer there.
    // Its result is left unchecked; what matters is that the disconnect count stays at 1.
    gui().loginInProgress();
    EXPECT_FALSE(gui().internetStatus(false).failed());
    EXPECT_EQ(h.engine.guiDisconnectedCalls, 1);

    // A new connect makes it a peer again.
    ScriptedPeer app("ipc://TestQorvane", IPCEndpointType::PairConnect, guiServiceAddress());
    app.send("connect", kConnect);
    h.pass();
    ASSERT_TRUE(app.next());  // connectResponse
    EXPECT_FALSE(gui().internetStatus(true).failed());
    std::optional<IPCMessageData> pushed = app.next();
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed->messageType, "internetStatus");
}

TEST_F(DesktopAppEndpointTest, LaunchAndWaitEndsAtTheAppsConnectOrAtTheLimit) {
    DesktopAppLaunchOptions options;
    options.minVersionWarning = true;

    h.launcher.result = makeVelkCode(VelkErrorStartingQorvane);
    auto start = std::chrono::steady_clock::now();
    // A launcher error comes straight back as the result, with no wait for an app that was not
    // started.
    EXPECT_EQ(gui().launchDesktopAppAndWait(options, h.engine.state.isGuiConnected).value, VelkErrorStartingQorvane);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);

    // The app never comes: the wait ends after five seconds of the timestamp provider.
    h.launcher.result = {};
    h.timestamps.step = 1;
    // Running into the limit is not reported as a failure, so a caller has to look at the
    // connected flag to learn whether the app came.
    EXPECT_FALSE(gui().launchDesktopAppAndWait(options, h.engine.state.isGuiConnected).failed());
    EXPECT_FALSE(h.engine.state.isGuiConnected);

    // The app comes after a while: the wait ends with its connect, long before the clock's limit.
    h.timestamps.step = 0;
    // Both live outside the callback because the thread goes on after onStart has returned. With
    // the timestamp step at 0 the provider's time stands still, so it is the connect that has to
    // end the wait.
    std::optional<IPCMessageData> answer;
    std::thread appThread;
    h.launcher.onStart = [&] {
        appThread = std::thread([&answer] {
            std::this_thread::sleep_for(300ms);
            ScriptedPeer app("ipc://TestQorvane", IPCEndpointType::PairConnect, guiServiceAddress());
            app.send("connect", kConnect);
            answer = app.next(5s);
        });
    };
    start = std::chrono::steady_clock::now();
    // Nothing else in this test receives messages, so the wait itself must take in the connect
    // that sets the flag.
    EXPECT_FALSE(gui().launchDesktopAppAndWait(options, h.engine.state.isGuiConnected).failed());
    const auto waited = std::chrono::steady_clock::now() - start;
    // Joined before any ASSERT can leave the test, since destroying a joinable std::thread ends
    // the program. The join also makes sure that answer has been written before it is read.
    appThread.join();
    EXPECT_TRUE(h.engine.state.isGuiConnected);
    EXPECT_GE(waited, 300ms);
    EXPECT_LT(waited, 4s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->messageType, "connectResponse");
    // The failed launch and the one that timed out count as starts too, so this launch is the
    // third, at index 2.
    ASSERT_EQ(h.launcher.starts.size(), 3u);
    EXPECT_TRUE(h.launcher.starts[2].minVersionWarning);

    // Already connected: no wait.
    h.launcher.onStart = nullptr;
    start = std::chrono::steady_clock::now();
    // The thread's peer is already closed, but its departure has not been processed and the flag
    // is still set, which is what decides that there is no wait.
    EXPECT_FALSE(gui().launchDesktopAppAndWait(options, h.engine.state.isGuiConnected).failed());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
}

TEST_F(DesktopAppEndpointTest, LaunchViaProxyHandsTheOptionsToTheLauncher) {
    DesktopAppLaunchOptions options;
    options.fromService = true;
    // Succeeds although no app ever connects: this variant returns the launcher's result without
    // waiting.
    EXPECT_FALSE(gui().launchDesktopAppViaProxy(options).failed());
    ASSERT_EQ(h.launcher.starts.size(), 1u);
    EXPECT_TRUE(h.launcher.starts[0].fromService);
    h.launcher.result = makeVelkCode(VelkErrorStartingQorvane);
    EXPECT_EQ(gui().launchDesktopAppViaProxy(options).value, VelkErrorStartingQorvane);
}

}  // namespace
