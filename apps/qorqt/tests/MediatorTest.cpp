/*
 * Runs a VelkServiceMediator against a ScriptedServicePeer that plays the service, and checks the
 * mediator's properties, its Qt signals, the messages the peer received and the captured log. The
 * usual path is connectWith, which starts the peer, builds the mediator and waits for the
 * connection. After that, push sends service messages and peerGot waits for the app's own. Tests
 * of failed connections and of the redirect URL build the mediator themselves. The waits use
 * qWaitFor, which keeps the Qt event loop turning, so the mediator can work on the same thread as
 * the test.
 */
#include "LogCapture.h"
#include "ScriptedServicePeer.h"
#include "TempEnvironment.h"
#include "TestDoubles.h"
#include "VelkServiceMediator.h"
#include "foundation/LinuxSingleInstanceLocker.h"
#include "foundation/VelkErrorCategory.h"
#include "ipc/PayloadRecords.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// Builds a service state in which loggedIn is 1 for signed in and 0 for signed out. The
// environment shows up in the version text the tests expect: 2 gives the bare number, 1 adds
// "-staging" and 0 adds "-development".
HollinUIState state(int loggedIn, std::string name = "Ann", std::string email = "ann@example.com", int environment = 2) {
    HollinUIState s;
    s.coreState.loggedInState = loggedIn;
    s.coreState.userLoginInfo = {std::move(name), std::move(email)};
    s.coreState.environmentType = environment;
    return s;
}

// The result of toJson is dereferenced unchecked, so pass only states that convert under a default
// ProtocolVersion.
json notificationsJson(const NotificationsState& n) { return *toJson(n, ProtocolVersion{}); }

// Holds the doubles that a mediator needs, without building a mediator or a peer itself: a test
// may have to set up a failure or leave the peer out first.
class MediatorTest : public ::testing::Test {
protected:
    // The mediator closes and goes before the peer, so its goodbye still has a receiver. The null
    // check is for tests that have already destroyed their mediator.
    void TearDown() override {
        if (mediator) mediator->windowClosing();
        mediator.reset();
        peer.reset();
    }

    // The mediator refers to the fixture's engine, services and toast list, so it must not outlive
    // the fixture. The toast presenter is replaced before the mediator is handed out, so toasts
    // raised while connecting are recorded too.
    std::unique_ptr<VelkServiceMediator> makeMediator(ProxyTimings timings = fastTimings()) {
        auto made = std::make_unique<VelkServiceMediator>(engine, services.services, timings, launcherFactory());
        made->setToastPresenter(std::make_unique<RecordingToasts>(toasts));
        return made;
    }

    // Short limits keep the failure tests quick: a service that never answers pings costs about
    // three seconds, one that never starts about one.
    static ProxyTimings fastTimings() {
        ProxyTimings t;
        t.pingPhase = 3000ms;
        t.startWaitLimit = 1000ms;
        return t;
    }

    // The lambda copies the shared pointer instead of capturing the fixture, so a launcher can
    // still write its record whatever the order of destruction. Whether the service counts as
    // running is read from the "Hollin" single-instance lock, not from a real process list.
    GuiClient::LauncherFactory launcherFactory() {
        auto record = launches;
        return [record] {
            return std::make_unique<RecordingLauncher>(record, [] { return isSingleInstanceLockHeld("Hollin"); });
        };
    }

    // Connects a new mediator to a peer that answers "connect" with the state.
    void connectWith(const HollinUIState& connectState) {
        ScriptedServicePeer::Script script;
        script.connectState = connectState;
        // The peer must be up before initialiseVelk, or the mediator would find no service and
        // take the launching path.
        peer = std::make_unique<ScriptedServicePeer>(script);
        mediator = makeMediator();
        // The spy is attached before the connection starts, so a notification signal caused by the
        // "connect" answer is counted as well.
        notificationSpy = std::make_unique<QSignalSpy>(mediator.get(), &VelkServiceMediator::notificationPropertiesChanged);
        mediator->initialiseVelk(true);
        // A failed ASSERT here leaves only this helper, and the calling test goes on. The wait
        // looks for a line anywhere in the log, so a second call in the same test needs
        // log.clear() first, or it would return at once on the old line.
        ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("info|======== Mediator: hollinConnected finished."); }, 10000));
    }

    // Sends a message from the service and waits until the app has handled it.
    void push(const std::string& type, const json& payload = nullptr) {
        peer->push(type, payload);
        // Messages are handled in order, so once the barrier has been logged the message before it
        // has been taken in. Earlier barriers stay in the log, which is why they are counted: with
        // two already there, this push waits for the third.
        const std::size_t barriers = log.count("debug|GuiAppSocket received: barrier") + 1;
        peer->push("barrier");
        ASSERT_TRUE(QTest::qWaitFor([&] { return log.count("debug|GuiAppSocket received: barrier") >= barriers; }, 10000))
            << type;
    }

    // The count is a lower limit over everything this peer has received so far. To show that
    // nothing more was sent, a test has to wait and then compare the size exactly.
    bool peerGot(const std::string& type, std::size_t count = 1) {
        return QTest::qWaitFor([&] { return peer->receivedOfType(type).size() >= count; }, 10000);
    }

    // Members are destroyed in reverse order, so the temporary environment is in place before the
    // others are built and goes last, and the engine, services and toast list outlive the
    // mediator.
    TempEnvironment env;
    LogCapture log;
    TestServices services;
    QQmlApplicationEngine engine;
    std::vector<std::pair<QString, QString>> toasts;
    std::shared_ptr<RecordingLauncher::Record> launches = std::make_shared<RecordingLauncher::Record>();
    std::unique_ptr<ScriptedServicePeer> peer;
    std::unique_ptr<VelkServiceMediator> mediator;
    std::unique_ptr<QSignalSpy> notificationSpy;
};

// One row of the table: the state in the "connect" answer, the messages pushed after it, and what
// the mediator must then report. Rows are filled by position and three flags stand side by side,
// so a swapped pair still compiles; keep the field order and the rows in step.
struct StateCase {
    const char* name;
    HollinUIState connectState;
    std::vector<std::pair<std::string, json>> pushes;
    QString username;
    QString email;
    QString version;
    bool pendingMinimumVersion;
    bool pendingShutdown;
    bool pendingNoInternet;
    QStringList clientsToClose;
    QString applicationNameToUpdate;
    bool anyClientsToClose;
    std::vector<QString> toastTitles;
    // Counts from before the connection, so a warning in the "connect" answer adds one and each
    // pushed notification update adds another.
    int notificationSignals;
};

// Each row stands alone, since the test gives it a new peer and mediator. Toast titles are listed
// in the order in which they appear.
std::vector<StateCase> stateCases() {
    std::vector<StateCase> cases;
    const QString noUser = "Not signed in";
    // When a shutdown request names no programs, this sentence takes the place of the list in
    // clientsToClose.
    const QString allClosedQuit = "All applications have closed.\nPlease click 'Quit & Install Update'.";
    // Connecting while already signed in shows no login toast; compare the row below that goes
    // from signed out to signed in.
    cases.push_back({"signed in", state(1), {}, "Ann", "ann@example.com", "1.8.1.1383", false, false, false, {}, "", false, {}, 0});
    // The name "- -" counts as no name, so the email address is shown as the user name.
    cases.push_back({"signed in under the placeholder name", state(1, "- -"), {}, "ann@example.com", "ann@example.com",
                     "1.8.1.1383", false, false, false, {}, "", false, {}, 0});
    cases.push_back({"signed out without a name", state(0, "", ""), {}, noUser, noUser, "1.8.1.1383", false, false, false,
                     {}, "", false, {}, 0});
    // Name and email fall back separately: the name stays although the empty email turns into the
    // "Not signed in" text.
    cases.push_back({"signed out keeps a real name", state(0, "Ann", ""), {}, "Ann", noUser, "1.8.1.1383", false, false,
                     false, {}, "", false, {}, 0});
    cases.push_back({"staging", state(1, "Ann", "a@b", 1), {}, "Ann", "a@b", "1.8.1.1383-staging", false, false, false, {},
                     "", false, {}, 0});
    {
        HollinUIState s = state(1);
        s.coreState.clientAppName = "Product X";
        s.notificationsState.showMinimumVersionWarning = true;
        s.notificationsState.shutdownWarning = true;
        // The program "A" must not show up in the expected values: while the minimum-version
        // warning wins, clientsToClose stays empty and no shutdown toast appears.
        s.notificationsState.shutdownMessage.processes = {"A"};
        cases.push_back({"the minimum-version warning outranks a shutdown request", s, {}, "Ann", "ann@example.com",
                         "1.8.1.1383", true, false, false, {}, "", false, {}, 1});
    }
    {
        // Signed out, so only the page-request rules decide: the shutdown request outranks the
        // no-internet warning.
        HollinUIState s = state(0, "Ann", "");
        s.notificationsState.shutdownWarning = true;
        // No title is given, so with this flag set the name to update is expected to be "Qorvane".
        // clientsToClose then holds one entry, the closing sentence, yet anyClientsToClose is
        // false because no program is left to close.
        s.notificationsState.shutdownMessage.shutdownVelkClients = true;
        s.notificationsState.nointernetwarning = true;
        cases.push_back({"a shutdown request with no programs left and no title", s, {}, "Ann", noUser,
                         "1.8.1.1383", false, true, false, {allClosedQuit}, "Qorvane", false,
                         {"Update Installation in Progress"}, 1});
    }
    {
        NotificationsState n;
        n.shutdownWarning = true;
        // The values are the title, the programs still open and the shutdownVelkClients flag.
        n.shutdownMessage = {"Tool", {"A", "B"}, false};
        const json update = notificationsJson(n);
        // The change signal fires for each of the three updates, but the toast appears only for
        // the first, since the request was already pending for the other two.
        cases.push_back({"three updates of one shutdown request show one toast", state(1),
                         {{"updatenotificationstate", update}, {"updatenotificationstate", update},
                          {"updatenotificationstate", update}},
                         "Ann", "ann@example.com", "1.8.1.1383", false, true, false, {"A", "B"}, "Tool", true,
                         {"Update Installation in Progress"}, 3});
    }
    {
        NotificationsState n;
        n.nointernetwarning = true;
        cases.push_back({"no-internet warning", state(0, "", ""), {{"updatenotificationstate", notificationsJson(n)}},
                         noUser, noUser, "1.8.1.1383", false, false, true, {}, "", false, {}, 1});
    }
    cases.push_back({"a new sign-in shows the login toast", state(0, "", ""),
                     {{"loginStatusChanged", uiStateJson(state(1, "Bo", "bo@example.com"))}}, "Bo", "bo@example.com",
                     "1.8.1.1383", false, false, false, {}, "", false, {"Login successful"}, 0});
    // The toast follows the signed-in state inside the answer, not the kind of message that
    // carried it.
    cases.push_back({"a sign-out answer that still reports signed in shows it too", state(1),
                     {{"logoutResponse", *toJson(LogoutResponse{true, state(1)}, {})}}, "Ann", "ann@example.com",
                     "1.8.1.1383", false, false, false, {}, "", false, {"Login successful"}, 0});
    // Four kinds of damage: a string where an object belongs, a number where a flag belongs, an
    // array where an object belongs, and an object with the wrong key ("connected" instead of
    // "internetConnected"). None may raise a signal, a toast or a changed property.
    cases.push_back({"damaged messages change nothing", state(1),
                     {{"loginStatusChanged", "broken"},
                      {"updatenotificationstate", {{"shutdownWarning", 1}}},
                      {"logoutResponse", json::array()},
                      {"internetStatus", {{"connected", false}}}},
                     "Ann", "ann@example.com", "1.8.1.1383", false, false, false, {}, "", false, {}, 0});
    return cases;
}

TEST_F(MediatorTest, PropertiesAndPageRequestsFromScriptedStates) {
    for (const StateCase& c : stateCases()) {
        // Names the row in each failure message, as the rows share the same checks.
        SCOPED_TRACE(c.name);
        toasts.clear();
        connectWith(c.connectState);
        for (const auto& [type, payload] : c.pushes) push(type, payload);
        EXPECT_EQ(mediator->username(), c.username);
        EXPECT_EQ(mediator->email(), c.email);
        EXPECT_EQ(mediator->versionNumber(), c.version);
        EXPECT_EQ(mediator->pendingMinimumVersionWarning(), c.pendingMinimumVersion);
        EXPECT_EQ(mediator->pendingShutdownPageRequest(), c.pendingShutdown);
        EXPECT_EQ(mediator->pendingNoInternetPageRequest(), c.pendingNoInternet);
        EXPECT_EQ(mediator->clientsToClose(), c.clientsToClose);
        EXPECT_EQ(mediator->applicationNameToUpdate(), c.applicationNameToUpdate);
        EXPECT_EQ(mediator->anyClientsToClose(), c.anyClientsToClose);
        // Only the titles are compared; the second half of each recorded pair is left out.
        std::vector<QString> titles;
        for (const auto& toast : toasts) titles.push_back(toast.first);
        EXPECT_EQ(titles, c.toastTitles);
        EXPECT_EQ(notificationSpy->count(), c.notificationSignals);
        if (c.pendingMinimumVersion) {
            EXPECT_EQ(mediator->minimumVersionWarningAppName(), QString::fromStdString(c.connectState.coreState.clientAppName));
        }
        // Ends the row in the order TearDown uses. The log has to be emptied as well, because
        // connectWith waits for a line that this row has already written.
        mediator->windowClosing();
        mediator.reset();
        peer.reset();
        log.clear();
    }
}

TEST_F(MediatorTest, SignalsOfSignInStateInternetAndEnvironment) {
    connectWith(state(1, "Ann", "ann@example.com", 2));
    QSignalSpy version(mediator.get(), &VelkServiceMediator::versionNumberChanged);
    QSignalSpy internet(mediator.get(), &VelkServiceMediator::connectedToInternetChanged);
    QSignalSpy loggedIn(mediator.get(), &VelkServiceMediator::loggedInChanged);
    QSignalSpy welcome(mediator.get(), &VelkServiceMediator::welcomeTextChanged);

    push("internetStatus", {{"internetConnected", false}});
    push("internetStatus", {{"internetConnected", true}});
    push("internetStatus", {{"internetConnected", true}});
    // Three messages give two signals: the app starts out as connected, so false and the first
    // true are changes and the second true is not.
    ASSERT_EQ(internet.count(), 2);
    EXPECT_EQ(internet.at(1).at(0).toBool(), true);

    // The welcome text was announced with the first signed-in state after "connect".
    push("loginStatusChanged", uiStateJson(state(1)));
    EXPECT_EQ(welcome.count(), 0);
    ASSERT_GE(loggedIn.count(), 1);

    // A new "connect" answer from another environment switches the storage and the version text.
    mediator->hollinConnected(state(1, "Ann", "ann@example.com", 0));
    // The answer is handed to the mediator directly, without the peer. Going from environment 2 to
    // 0 changes the version text once.
    ASSERT_EQ(version.count(), 1);
    EXPECT_EQ(version.at(0).at(0).toString(), "1.8.1.1383-development");
    EXPECT_EQ(mediator->loggedInState(), LoggedInStateQML::LoggedIn);
}

TEST_F(MediatorTest, SignedInStateRaisesAClosedNoInternetRequestAgain) {
    HollinUIState s = state(0, "", "");
    s.notificationsState.nointernetwarning = true;
    connectWith(s);
    EXPECT_TRUE(mediator->pendingNoInternetPageRequest());
    QSignalSpy spy(mediator.get(), &VelkServiceMediator::pendingNoInternetPageRequestChanged);
    // The setter signals only a real change: the first call turns true into false, the second
    // finds false already there, so the count is 1.
    mediator->setPendingNoInternetPageRequest(false);  // the page closed
    mediator->setPendingNoInternetPageRequest(false);
    EXPECT_EQ(spy.count(), 1);
    HollinUIState signedIn = state(1);
    // state(1) sets no warning of its own, so the request comes back from the warning given at
    // connect, which closing the page did not clear.
    push("loginStatusChanged", uiStateJson(signedIn));
    EXPECT_TRUE(mediator->pendingNoInternetPageRequest());

    QSignalSpy minimum(mediator.get(), &VelkServiceMediator::pendingMinimumVersionWarningChanged);
    mediator->setPendingMinimumVersionWarning(false);
    mediator->setPendingMinimumVersionWarning(false);
    // Unlike the no-internet setter, this one signals on every call here, even though the value
    // stays false, so two calls give two signals.
    EXPECT_EQ(minimum.count(), 2);
}

TEST_F(MediatorTest, PageActionsSendTheirMessages) {
    connectWith(state(1));
    QSignalSpy loggingIn(mediator.get(), &VelkServiceMediator::loggingInChanged);
    QSignalSpy busy(mediator.get(), &VelkServiceMediator::serviceWorkRunningChanged);

    mediator->signInClicked();
    mediator->signInClicked();
    ASSERT_TRUE(peerGot("loginPressed", 2));
    // Both clicks reach the service, but the waiting state begins only once, so there is a single
    // signal.
    ASSERT_EQ(loggingIn.count(), 1);
    EXPECT_TRUE(loggingIn.at(0).at(0).toBool());

    mediator->signOutConfirmed();
    ASSERT_TRUE(peerGot("logoutPressed"));
    EXPECT_EQ(peer->receivedOfType("logoutPressed")[0].payload, json({{"value", false}}));
    // Signing out also ends the wait for the sign-in that the peer never answered.
    EXPECT_FALSE(mediator->loggingIn());
    EXPECT_TRUE(mediator->serviceWorkRunning());
    push("logoutResponse", *toJson(LogoutResponse{true, state(0, "", "")}, {}));
    EXPECT_FALSE(mediator->serviceWorkRunning());
    // One signal when the sign-out starts and one when its answer arrives.
    EXPECT_EQ(busy.count(), 2);

    mediator->warningPageDismissed(DismissedNotificationQML::NoInternet);
    mediator->cancelInstallationPage();
    mediator->retryPendingConsumes();
    ASSERT_TRUE(peerGot("flushRetryQueue"));
    // Dismissing the no-internet page travels as "flushRetryQueue" with the value 2.
    EXPECT_EQ(peer->receivedOfType("flushRetryQueue")[0].payload, json({{"value", 2}}));
    ASSERT_TRUE(peerGot("shutdownForInstallationCancelled"));
    ASSERT_TRUE(peerGot("retryPendingConsumes"));

    mediator->launchBrannorIDAccountURL();
    mediator->createBrannorIDClicked();
    {
        // The launch record is shared with the launcher, so it is read under its mutex; the block
        // gives the lock back before the test goes on.
        std::lock_guard lock(launches->mutex);
        ASSERT_EQ(launches->openedUrls.size(), 2u);
        // rfind with position 0 can only match at the very start, which makes this a prefix check.
        EXPECT_EQ(launches->openedUrls[0].rfind("https://", 0), 0u);
        EXPECT_NE(launches->openedUrls[1].find("/brannorid"), std::string::npos);
    }
    EXPECT_EQ(mediator->getPlatformString(), "linux");

    // Closing says goodbye once; a second close finds no link and sends nothing more.
    mediator->windowClosing();
    mediator->windowClosing();
    mediator->signInClicked();
    ASSERT_TRUE(peerGot("disconnect"));
    // Gives an unwanted message time to arrive before the exact counts. "loginPressed" must stay
    // at the two clicks from the beginning, as the third came after closing.
    QTest::qWait(300);
    EXPECT_EQ(peer->receivedOfType("disconnect").size(), 1u);
    EXPECT_EQ(peer->receivedOfType("loginPressed").size(), 2u);
}

TEST_F(MediatorTest, PendingOperationCounterNeverDropsBelowZero) {
    connectWith(state(1));
    QSignalSpy busy(mediator.get(), &VelkServiceMediator::serviceWorkRunningChanged);
    // An answer with no operation under way: the counter stays at 0 instead of going to -1, but
    // the signal is still sent with false.
    push("loginPressedResponse", {{"loginPressedSuccess", true}});
    EXPECT_EQ(mediator->pendingOperationCount(), 0);
    ASSERT_EQ(busy.count(), 1);
    EXPECT_FALSE(busy.at(0).at(0).toBool());

    // An archive in progress and a sign-in answer: the answer ends the busy state early.
    mediator->createDiagnosticReport(true);
    EXPECT_EQ(mediator->pendingOperationCount(), 1);
    push("loginPressedResponse", {{"loginPressedSuccess", true}});
    EXPECT_EQ(mediator->pendingOperationCount(), 0);
    // The report fails after the sign-in answer has already taken the counter from 1 to 0. Its own
    // end would subtract once more, so the counter must hold at 0.
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.contains("error|Mediator: Failed to create diagnostic report"); }, 5000));
    EXPECT_EQ(mediator->pendingOperationCount(), 0);
}

TEST_F(MediatorTest, WindowMayCloseAgainOnceASignInHasEnded) {
    connectWith(state(0, "", ""));
    // While the service reports a sign-in in progress the window may not close. The two halves of
    // this test end that state in different ways: by a new signed-in state and by a failed answer
    // to the click.
    push("loginInProgress");
    EXPECT_FALSE(mediator->canQuit());
    push("loginStatusChanged", uiStateJson(state(1)));
    EXPECT_TRUE(mediator->canQuit());

    mediator->signInClicked();
    push("loginInProgress");
    EXPECT_FALSE(mediator->canQuit());
    QSignalSpy answer(mediator.get(), &VelkServiceMediator::signInClickedResponseReceived);
    push("loginPressedResponse", {{"loginPressedSuccess", false}});
    EXPECT_TRUE(mediator->canQuit());
    EXPECT_FALSE(mediator->loggingIn());
    ASSERT_EQ(answer.count(), 1);
    EXPECT_FALSE(answer.at(0).at(0).toBool());
}

// The service answers a click while it is offline without payload: the sign-in wait ends and the
// pages learn that there is no internet, so they show their no-internet informer.
TEST_F(MediatorTest, SignInAnswerWithoutPayloadMeansOffline) {
    connectWith(state(0, "", ""));
    // The app has to start out as connected, or the single change signal expected below could not
    // occur.
    ASSERT_TRUE(mediator->connectedToInternet());
    mediator->signInClicked();
    ASSERT_TRUE(mediator->loggingIn());
    QSignalSpy answer(mediator.get(), &VelkServiceMediator::signInClickedResponseReceived);
    QSignalSpy internet(mediator.get(), &VelkServiceMediator::connectedToInternetChanged);
    push("loginPressedResponse");
    EXPECT_FALSE(mediator->loggingIn());
    EXPECT_TRUE(mediator->canQuit());
    EXPECT_FALSE(mediator->connectedToInternet());
    ASSERT_EQ(internet.count(), 1);
    ASSERT_EQ(answer.count(), 1);
    EXPECT_FALSE(answer.at(0).at(0).toBool());
    // The page's reaction reads the internet flag: it is already down when the answer arrives.
    EXPECT_FALSE(internet.at(0).at(0).toBool());
}

// The service ends while the app runs: the app says so and stops waiting for answers; once a
// service runs again it connects to it as at start, so requests are answered again.
TEST_F(MediatorTest, ServiceThatEndsAndRunsAgainIsConnectedToAgain) {
    connectWith(state(1));
    QSignalSpy errors(mediator.get(), &VelkServiceMediator::errorConnectingToHollin);
    QSignalSpy connected(mediator.get(), &VelkServiceMediator::connectedToHollin);
    // The peer leaves this request unanswered on purpose, so that the busy state is still on when
    // the service ends and has to be cleared by the loss itself.
    mediator->signOutConfirmed();
    ASSERT_TRUE(peerGot("logoutPressed"));
    ASSERT_TRUE(mediator->serviceWorkRunning());

    peer.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return errors.count() == 1; }, 5000)) << log.text();
    EXPECT_FALSE(mediator->serviceWorkRunning());
    EXPECT_TRUE(mediator->canQuit());
    EXPECT_FALSE(mediator->linkReady());
    // Nothing more while no service runs.
    QTest::qWait(600);
    EXPECT_EQ(errors.count(), 1);

    ScriptedServicePeer::Script script;
    // The new service reports signed out, so loggedIn() turning false proves that its own answer
    // was used and not the state left from the first connection.
    script.connectState = state(0, "", "");
    peer = std::make_unique<ScriptedServicePeer>(script);
    ASSERT_TRUE(peerGot("connect")) << log.text();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mediator->loggedIn() && mediator->linkReady(); }, 10000)) << log.text();
    // The spy was attached after the first connection, so the one signal belongs to the second.
    EXPECT_EQ(connected.count(), 1);
    EXPECT_FALSE(peer->receivedOfType("ping").empty());
    EXPECT_EQ(errors.count(), 1);

    mediator->signOutConfirmed();
    ASSERT_TRUE(peerGot("logoutPressed"));
    push("logoutResponse", *toJson(LogoutResponse{true, state(0, "", "")}, ProtocolVersion{}));
    EXPECT_FALSE(mediator->serviceWorkRunning());
}

// A service started again at once, before the app could see it gone, still gets "connect": the
// app sees its endpoint bound anew.
TEST_F(MediatorTest, ServiceRestartedAtOnceIsConnectedToAgain) {
    connectWith(state(1));
    peer.reset();
    ScriptedServicePeer::Script script;
    script.connectState = state(0, "", "");
    // The old peer is gone and the new one up without the event loop turning in between here, so
    // the mediator gets no chance to notice the gap.
    peer = std::make_unique<ScriptedServicePeer>(script);
    ASSERT_TRUE(peerGot("connect")) << log.text();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mediator->loggedIn() && mediator->linkReady(); }, 10000)) << log.text();
    mediator->retryPendingConsumes();
    ASSERT_TRUE(peerGot("retryPendingConsumes"));
}

// Another start of the app made by the service: the service takes the app for gone, so it hears
// "connect" again and sends its state.
TEST_F(MediatorTest, ServiceAskingForTheWindowGetsConnectAgain) {
    connectWith(state(1));
    mediator->serviceAskedForTheWindow();
    // The link counts as down as soon as the call returns, before the peer can have answered the
    // new "connect".
    EXPECT_FALSE(mediator->linkReady());
    // The peer is still the same one, so the "connect" from connectWith is the first of the two.
    ASSERT_TRUE(peerGot("connect", 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return mediator->linkReady(); }, 10000));
    // The log was not emptied in between, so both connections are counted.
    EXPECT_EQ(log.count("info|======== Mediator: hollinConnected finished."), 2u);
}

TEST_F(MediatorTest, RedirectProviderUrlIsCachedAndOnlyHttpsIsTaken) {
    // No peer and no initialiseVelk are needed: the address is fetched through the transfer
    // double, whose list of URLs shows how many requests were made.
    mediator = makeMediator();
    FakeTransfer& transfer = *services.transferPtr;
    transfer.getResult.error = makeVelkCode(VelkHttpFailure);
    EXPECT_TRUE(mediator->redirectProviderURL().isEmpty());
    EXPECT_TRUE(mediator->redirectProviderURL().isEmpty());
    // A failure is not remembered, so each of the two calls makes its own request.
    EXPECT_EQ(transfer.urls.size(), 2u);
    EXPECT_TRUE(log.anyLineContains("warning|Fetching redirect provider url failed: "));

    transfer.getResult = {{}, R"({"href": "http://support.example.com"})"};
    EXPECT_TRUE(mediator->redirectProviderURL().isEmpty());
    // The delimiter x is needed because the text contains a closing bracket followed by a quote,
    // which would end a plain raw string too early.
    transfer.getResult = {{}, R"x({"href": "javascript:alert(1)"})x"};
    EXPECT_TRUE(mediator->redirectProviderURL().isEmpty());
    // Refused addresses are not cached either: two more calls bring the requests from 2 to 4.
    EXPECT_EQ(transfer.urls.size(), 4u);

    transfer.getResult = {{}, R"({"href": "https://support.example.com/p"})"};
    EXPECT_EQ(mediator->redirectProviderURL(), "https://support.example.com/p");
    EXPECT_EQ(mediator->redirectProviderURL(), "https://support.example.com/p");
    // Only one more request for two calls: the first fetches and keeps the https address, the
    // second is answered from memory.
    EXPECT_EQ(transfer.urls.size(), 5u);
    EXPECT_NE(transfer.urls.back().find("qor-redirect-provider"), std::string::npos);
}

TEST_F(MediatorTest, ServiceThatNeverAnswersEndsInTheConnectionErrorWithoutFreezingTheWindow) {
    ScriptedServicePeer::Script script;
    // The peer is there and counts as running, so nothing is launched; it just stays silent until
    // the ping phase of fastTimings runs out.
    script.answerPings = false;
    peer = std::make_unique<ScriptedServicePeer>(script);
    mediator = makeMediator();
    QSignalSpy error(mediator.get(), &VelkServiceMediator::errorConnectingToHollin);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);
    // Set to false first, so that finding true afterwards shows that the failed connection
    // released the window.
    mediator->setCanQuit(false);
    mediator->initialiseVelk(true);
    EXPECT_EQ(error.count(), 1);
    EXPECT_TRUE(mediator->canQuit());
    EXPECT_TRUE(log.contains("error|Error connecting to Hollin. Process running: true. "));
    EXPECT_GE(peer->receivedOfType("ping").size(), 5u);
    EXPECT_TRUE(peer->receivedOfType("connect").empty());
    // The GUI thread went on handling its events during the ping phase.
    EXPECT_GE(ticks, 20);
}

TEST_F(MediatorTest, ServiceThatIsNotThereAndDoesNotComeUpIsAConnectionError) {
    mediator = makeMediator();
    QSignalSpy error(mediator.get(), &VelkServiceMediator::errorConnectingToHollin);
    // No peer exists and the launcher only records the start, so the wait for the service runs
    // out. The call returns after that, which is why the signal can be checked at once.
    mediator->initialiseVelk(true);
    EXPECT_EQ(error.count(), 1);
    EXPECT_TRUE(log.contains("info|Hollin isn't running. Launching"));
    std::lock_guard lock(launches->mutex);
    EXPECT_EQ(launches->serviceStarts, 1);
}

TEST_F(MediatorTest, ServiceThatVanishesMidSessionLetsTheAppQuit) {
    connectWith(state(1));
    peer.reset();
    mediator->signInClicked();
    mediator->retryPendingConsumes();
    // Messages sent after the peer has gone must end in a logged error, not in a hang or a crash.
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.anyLineContains("error|Problem sending IPC message: "); }, 10000));
    const auto start = std::chrono::steady_clock::now();
    mediator->windowClosing();
    mediator.reset();
    // Closing may not wait long for a goodbye that nobody will take. The time covers both
    // windowClosing and the destruction of the mediator.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST_F(MediatorTest, FailedTransferSetUpLeavesTheAppWithoutLink) {
    // Has to be set before the mediator starts up, as it is the result of the transfer's own
    // set-up.
    services.transferPtr->initialiseResult = makeVelkCode(VelkHttpFailure);
    // A willing peer is present, so an empty list of received messages shows that the mediator
    // never tried to reach it.
    peer = std::make_unique<ScriptedServicePeer>();
    mediator = makeMediator();
    mediator->setCanQuit(false);
    QSignalSpy error(mediator.get(), &VelkServiceMediator::errorConnectingToHollin);
    mediator->initialiseVelk(false);
    EXPECT_FALSE(mediator->hasGuiClient());
    EXPECT_EQ(error.count(), 0);
    // This path does not touch canQuit and reports no connection error, so the false set above
    // remains.
    EXPECT_FALSE(mediator->canQuit());
    EXPECT_FALSE(mediator->launchedStandalone());
    mediator->signInClicked();
    QTest::qWait(300);
    EXPECT_TRUE(peer->received().empty());
}

}  // namespace
