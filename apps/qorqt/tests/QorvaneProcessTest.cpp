#include "QorvaneProcess.h"
#include "ScriptedServicePeer.h"
#include "TempEnvironment.h"
#include "foundation/IPlatformSupport.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;
using namespace std::chrono_literals;

namespace {

const QString kUri = "net-brannor-qorvane://login?code=SECRETCODE42&state=S1";

class QorvaneProcessTest : public ::testing::Test {
protected:
    void expectNoCodeAnywhere(QProcess& process) {
        const std::string logs = allLogs();
        EXPECT_EQ(logs.find("code="), std::string::npos);
        EXPECT_EQ(logs.find("SECRETCODE42"), std::string::npos);
        EXPECT_FALSE(process.readAllStandardOutput().contains("SECRETCODE42"));
        EXPECT_FALSE(process.readAllStandardError().contains("SECRETCODE42"));
    }

    TempEnvironment env;
};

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
    EXPECT_EQ(peer.receivedOfType("connect").size(), 1u);
    killAndWait(*first);
}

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
    ScriptedServicePeer peer;
    const auto start = std::chrono::steady_clock::now();
    auto process = startQorvane({"-r", kUri});
    ASSERT_TRUE(waitForEnd(*process, 90s));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(process->exitCode(), 0);
    EXPECT_EQ(peer.handedOverUris().size(), 1u);
    const std::string log = logText("Qorvane callback");
    EXPECT_NE(log.find("[warning]"), std::string::npos);
    EXPECT_NE(log.find("Timeout waiting for protocol handler response"), std::string::npos);
    EXPECT_NE(log.find("Headless execution completed successfully. Exiting."), std::string::npos);
}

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
    env.setVariable("BRANNOR_VELK_DISCOVERY_TEMPLATE", "https://#{env}.localhost:9/rest/");
    QProcess hollin;
    hollin.setProgram(QString::fromStdString(buildPath("programs/Brannor/Qorvane/Hollin")));
    hollin.start();
    ASSERT_TRUE(hollin.waitForStarted(10000));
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
