/*
 * Tests the app as whole processes: what a start does as the only instance, beside another one,
 * and with a redirect URI or the service's flags. Each test waits on log lines or on the end of a
 * process and then checks exit codes, output, logs and what the service received. A
 * ScriptedServicePeer plays the service except in the last test, which runs the real one. The peer
 * is made before the app, because its constructor returns only when its sockets have been opened.
 * An app that is still running at the end of a test is killed there.
 */
#include "QorvaneProcess.h"
#include "ScriptedServicePeer.h"
#include "SpecialFiles.h"
#include "TempEnvironment.h"
#include "foundation/IPlatformSupport.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;
using namespace std::chrono_literals;

namespace {

// The code value is a marker: the service must receive the URI unchanged, while
// expectNoCodeAnywhere searches logs and output for this text.
const QString kUri = "net-brannor-qorvane://login?code=SECRETCODE42&state=S1";

class QorvaneProcessTest : public ::testing::Test {
protected:
    // Checks the logs of every process of the test, but the output of the given one only. Reading
    // takes the output out of the QProcess and sees just what has arrived, so the calls come after
    // the process has ended.
    void expectNoCodeAnywhere(QProcess& process) {
        const std::string logs = allLogs();
        EXPECT_EQ(logs.find("code="), std::string::npos);
        EXPECT_EQ(logs.find("SECRETCODE42"), std::string::npos);
        EXPECT_FALSE(process.readAllStandardOutput().contains("SECRETCODE42"));
        EXPECT_FALSE(process.readAllStandardError().contains("SECRETCODE42"));
    }

    // As a member of the fixture it exists before the test body makes a peer or starts a process,
    // and it outlives the locals of that body.
    TempEnvironment env;
};

// The first app is awaited up to its "connect", so the second start surely comes after it and the
// two cannot race to be first.
TEST_F(QorvaneProcessTest, SecondStartWithoutUriIsRefusedAndTheFirstGoesOn) {
    ScriptedServicePeer peer;
    auto first = startQorvane({});
    ASSERT_TRUE(waitForLog("Qorvane", "====== Qorvane initialised. Starting main loop."));
    ASSERT_TRUE(peer.waitFor("connect"));

    auto second = startQorvane({});
    ASSERT_TRUE(waitForEnd(*second, 30s));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 1);
    EXPECT_EQ(second->readAllStandardError().toStdString(),
              "There's another instance of this application running. Exiting\n");

    EXPECT_EQ(first->state(), QProcess::Running);
    // The peer counts from its own start, so 1 means that the refused start neither connected
    // itself nor made the first app connect again.
    EXPECT_EQ(peer.receivedOfType("connect").size(), 1u);
    killAndWait(*first);
}

// A start that the service makes while the app runs: the running app takes it over, says "connect"
// again (the service took the app for gone) and the second start ends with 0.
TEST_F(QorvaneProcessTest, StartForTheServiceIsHandedToTheRunningApp) {
    ScriptedServicePeer peer;
    auto first = startQorvane({});
    ASSERT_TRUE(waitForLog("Qorvane", "======== Mediator: hollinConnected finished."));
    // Pins the count at 1 before the second start. The wait for 2 further down then proves a new
    // "connect", as the peer keeps the earlier one in its record.
    ASSERT_EQ(peer.receivedOfType("connect").size(), 1u);

    auto second = startQorvane({"--fromhollin", "--shutdownrequest"});
    ASSERT_TRUE(waitForEnd(*second, 30s));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(second->readAllStandardError().isEmpty());
    EXPECT_TRUE(peer.waitFor("connect", 2));
    EXPECT_TRUE(waitForLog("Qorvane", "Hand-over from another instance: no uri, from hollin, shutdown request"));
    // The second start writes to the "Qorvane callback" log and the running app to "Qorvane", so
    // the two sides of the hand-over are checked in different logs.
    const std::string callback = logText("Qorvane callback");
    EXPECT_NE(callback.find("Another QOR instance is running, handing over to it"), std::string::npos) << callback;
    EXPECT_NE(callback.find("The running instance took the hand-over"), std::string::npos) << callback;
    EXPECT_EQ(first->state(), QProcess::Running);
    killAndWait(*first);
}

// A browser redirect while the app runs goes to the running app, which hands it to the service on
// its link and gets the answer.
TEST_F(QorvaneProcessTest, UriWhileTheAppRunsGoesThroughTheRunningApp) {
    ScriptedServicePeer::Script script;
    script.protocolHandlerAnswer = true;
    ScriptedServicePeer peer(script);
    auto first = startQorvane({});
    ASSERT_TRUE(waitForLog("Qorvane", "======== Mediator: hollinConnected finished."));

    auto second = startQorvane({"-r", kUri});
    ASSERT_TRUE(waitForEnd(*second, 30s));
    EXPECT_EQ(second->exitCode(), 0);
    // The second start may end before the peer has recorded the URI, so its exit alone is not
    // enough and the test waits for the record.
    ASSERT_TRUE(peer.waitForHandOver(1));
    EXPECT_EQ(peer.handedOverUris(), std::vector<std::string>{kUri.toStdString()});
    EXPECT_TRUE(waitForLog("Qorvane", "Mediator: protocolHandlerResponseReceived: true"));
    EXPECT_TRUE(waitForLog("Qorvane", "--- decrementPendingOperationCounter: 1 -> 0"));
    // That text belongs to a start that sends the URI to the service itself, as in
    // UriWhileAnotherInstanceRunsIsHandedOverAtOnce. Its absence shows that the running app
    // carried the URI.
    EXPECT_EQ(logText("Qorvane callback").find("sending URI and exiting"), std::string::npos);
    EXPECT_EQ(first->state(), QProcess::Running);
    killAndWait(*first);
    expectNoCodeAnywhere(*second);
}

// Nobody takes what a start for the service hands over (the lock's holder listens for nothing, or
// left only its socket file when it crashed): the start ends as a second instance does.
TEST_F(QorvaneProcessTest, StartForTheServiceThatNobodyTakesEndsAsASecondInstance) {
    ScriptedServicePeer peer;
    // The test process holds the app's lock itself and listens for no hand-overs, so both starts
    // below find an instance that never replies. The lock stays held until the end of the body.
    auto otherInstance = getPlatformSupport().createSingleInstanceLocker("Qorvane");
    // The pass without a socket file has to come first, because the file made in the second pass
    // stays in the runtime folder.
    for (const bool staleSocketFile : {false, true}) {
        if (staleSocketFile) {
            std::string folder;
            ASSERT_FALSE(getPlatformSupport().getRuntimeFolder(folder).failed());
            ASSERT_TRUE(makeSpecialFile(folder + "/qorvane.instance", SpecialFile::socket));
        }
        auto second = startQorvane({"--fromhollin", "--minversionwarning"});
        ASSERT_TRUE(waitForEnd(*second, 30s));
        EXPECT_EQ(second->exitCode(), 1) << staleSocketFile;
        EXPECT_EQ(second->readAllStandardError().toStdString(),
                  "There's another instance of this application running. Exiting\n");
        EXPECT_NE(logText("Qorvane callback").find("The running instance takes no hand-overs"), std::string::npos);
    }
    EXPECT_TRUE(peer.receivedOfType("connect").empty());
    EXPECT_TRUE(logText("Qorvane").empty());
}

// Here the lock is held but no app listens, so the start sends the URI straight to the service on
// the "redirect" socket. It needs no answer for that and ends without using the desktop-app link,
// hence no "connect" and no "ping".
TEST_F(QorvaneProcessTest, UriWhileAnotherInstanceRunsIsHandedOverAtOnce) {
    ScriptedServicePeer peer;
    auto otherInstance = getPlatformSupport().createSingleInstanceLocker("Qorvane");
    auto process = startQorvane({"-r", kUri});
    ASSERT_TRUE(waitForEnd(*process, 60s));
    EXPECT_EQ(process->exitCode(), 0);
    ASSERT_TRUE(peer.waitForHandOver(1));
    EXPECT_EQ(peer.handedOverUris(), std::vector<std::string>{kUri.toStdString()});
    EXPECT_TRUE(peer.receivedOfType("connect").empty());
    EXPECT_TRUE(peer.receivedOfType("ping").empty());

    const std::string log = logText("Qorvane callback");
    EXPECT_NE(log.find("Another QOR instance is running, sending URI and exiting"), std::string::npos);
    EXPECT_NE(log.find("Sending Uri: net-brannor-qorvane://login"), std::string::npos);
    EXPECT_EQ(log.find("Component completed"), std::string::npos);
    EXPECT_TRUE(logText("Qorvane").empty());
    expectNoCodeAnywhere(*process);
}

// With no other instance the start connects to the service without a window, because the answer to
// the URI comes back on the desktop-app link. The scripted answer true lets it disconnect and end
// with 0.
TEST_F(QorvaneProcessTest, OnlyInstanceHandsOverWithoutWindowAndEndsOnTheAnswer) {
    ScriptedServicePeer::Script script;
    script.protocolHandlerAnswer = true;
    ScriptedServicePeer peer(script);
    auto process = startQorvane({"--redirect", kUri});
    ASSERT_TRUE(waitForEnd(*process, 60s));
    EXPECT_EQ(process->exitCode(), 0);
    EXPECT_EQ(peer.handedOverUris(), std::vector<std::string>{kUri.toStdString()});
    EXPECT_EQ(peer.receivedOfType("connect").size(), 1u);
    EXPECT_TRUE(peer.waitFor("disconnect"));

    const std::string log = logText("Qorvane callback");
    EXPECT_NE(log.find("Waiting for protocol handler response (initial instance)"), std::string::npos);
    EXPECT_NE(log.find("signal protocol handler response received: true"), std::string::npos);
    EXPECT_NE(log.find("Headless execution completed successfully. Exiting."), std::string::npos);
    EXPECT_EQ(log.find("Component completed"), std::string::npos);
    expectNoCodeAnywhere(*process);
}

TEST_F(QorvaneProcessTest, OnlyInstanceWithoutAnswerEndsAfterTheWait) {
    // The default script sets no protocolHandlerAnswer, so the peer records the URI and stays
    // silent.
    ScriptedServicePeer peer;
    const auto start = std::chrono::steady_clock::now();
    auto process = startQorvane({"-r", kUri});
    ASSERT_TRUE(waitForEnd(*process, 90s));
    // The clock started before the process did, so start-up time is included. The check is a lower
    // bound that catches an app giving up early; the 90 s above is the upper one.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 10s);
    // A missing answer counts as a warning in the log, not as a failure of the run, so the exit
    // code is still 0.
    EXPECT_EQ(process->exitCode(), 0);
    EXPECT_EQ(peer.handedOverUris().size(), 1u);
    const std::string log = logText("Qorvane callback");
    EXPECT_NE(log.find("[warning]"), std::string::npos);
    EXPECT_NE(log.find("Timeout waiting for protocol handler response"), std::string::npos);
    EXPECT_NE(log.find("Headless execution completed successfully. Exiting."), std::string::npos);
}

// The answer false makes the start go on as a normal app with a window, and the state sent on
// "connect" decides the page. The process keeps the "Qorvane callback" log after that change, so
// even the main loop line is expected there.
TEST_F(QorvaneProcessTest, FailedHandOverWhileOfflineOpensTheWindowOnTheNoInternetPage) {
    ScriptedServicePeer::Script script;
    script.protocolHandlerAnswer = false;
    script.connectState.coreState.hasInternet = false;
    ScriptedServicePeer peer(script);
    auto process = startQorvane({"-r", kUri});
    ASSERT_TRUE(waitForLog("Qorvane callback",
                           "No internet connection detected after transitioning from headless, showing no internet page"));
    ASSERT_TRUE(waitForLog("Qorvane callback", "*** pushing page: NoInternetPage.qml"));
    EXPECT_TRUE(waitForLog("Qorvane callback", "====== Qorvane initialised. Starting main loop."));
    EXPECT_NE(logText("Qorvane callback").find("*** popBackToHomePage"), std::string::npos);
    EXPECT_EQ(process->state(), QProcess::Running);
    killAndWait(*process);
    expectNoCodeAnywhere(*process);
}

}  // namespace

namespace {

// The real service of this build: the app meets it on its desktop-app endpoint.
TEST_F(QorvaneProcessTest, ConnectsToTheRealServiceAndGetsItsState) {
    // Nothing leaves the machine: the online services are a closed port of loopback.
    env.setVariable("BRANNOR_VELK_PROBE_HOST", "127.0.0.1:9");
    // Both variables have to be set before the two starts below, since a child takes its
    // environment when it starts.
    env.setVariable("BRANNOR_VELK_DISCOVERY_TEMPLATE", "https://#{env}.localhost:9/rest/");
    QProcess hollin;
    hollin.setProgram(QString::fromStdString(buildPath("programs/Brannor/Qorvane/Hollin")));
    hollin.start();
    ASSERT_TRUE(hollin.waitForStarted(10000));
    // The app is started only after this line, so a missing connection cannot be blamed on a
    // service that was still starting.
    ASSERT_TRUE(waitForLog("Hollin", "Running - waiting for clients and Gui app"));

    auto app = startQorvane({});
    EXPECT_TRUE(waitForLog("Qorvane", "======== Mediator: hollinConnected finished."));
    EXPECT_TRUE(waitForLog("Hollin", "GUI connected"));
    const std::string log = logText("Qorvane");
    EXPECT_NE(log.find("Hollin is running"), std::string::npos);
    EXPECT_NE(log.find("Mediator: User login status changed: false"), std::string::npos);
    EXPECT_NE(log.find("*** pushing page: LoginPage.qml"), std::string::npos);
    killAndWait(*app);
    hollin.kill();
    hollin.waitForFinished(10000);
}

}  // namespace
