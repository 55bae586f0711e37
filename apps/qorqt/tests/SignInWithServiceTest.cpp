/*
 * Runs the mediator end to end: a browser sign-in and a sign-out against a real Hollin process and
 * a local identity provider. The order of the set-up matters: the environment variables and the
 * settings file come first, then the service, then the mediator, because a child process takes
 * over the environment as it is when it starts. State changes arrive through the Qt event loop, so
 * the test waits with QTest::qWaitFor, which keeps that loop running.
 */
#include "LogCapture.h"
#include "QorvaneProcess.h"
#include "RealService.h"
#include "StandinProcess.h"
#include "TempEnvironment.h"
#include "TestDoubles.h"
#include "VelkServiceMediator.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;
namespace fs = std::filesystem;

namespace {

constexpr int kLimitMs = 60000;

// The app's link against the real service, the stand-in's identity provider and the headless
// browser as xdg-open: a browser sign-in and a sign-out as the pages drive them.
TEST(SignInWithServiceTest, SignInAndSignOutThroughTheRealService) {
    TempEnvironment env;
    std::string error;
    std::unique_ptr<StandinProcess> standin = StandinProcess::start(error);
    ASSERT_TRUE(standin) << error;
    env.setVariable("BRANNOR_VELK_DISCOVERY_TEMPLATE", standin->discoveryTemplate());
    env.setVariable("BRANNOR_VELK_PROBE_HOST", standin->probeHost());
    env.setVariable("BRANNOR_VELK_EXTRA_CA_FILE", StandinProcess::caFile());
    useHeadlessBrowser(env);
    const std::string appFolder = env.dataHome() + "/Brannor/Qorvane";
    fs::create_directories(appFolder);
    writeFile(appFolder + "/settings.json", R"({"environmentType":"development","exitPeriodKeepAlive":1})");

    QProcess hollin;
    hollin.setProgram(QString::fromStdString(buildPath("programs/Brannor/Qorvane/Hollin")));
    hollin.start();
    ASSERT_TRUE(hollin.waitForStarted(10000));
    // A started process is not yet a listening one: this log line is the sign that the mediator
    // can connect.
    ASSERT_TRUE(waitForLog("Hollin", "Running - waiting for clients and Gui app"));

    LogCapture log;
    TestServices services;
    QQmlApplicationEngine engine;
    // Held by pointer so that the test can destroy it below while the engine and the services it
    // was built with still exist.
    auto mediator = std::make_unique<VelkServiceMediator>(engine, services.services);
    QSignalSpy loggingIn(mediator.get(), &VelkServiceMediator::loggingInChanged);
    QSignalSpy progress(mediator.get(), &VelkServiceMediator::loginInProgress);
    mediator->initialiseVelk(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("info|======== Mediator: hollinConnected finished."); }, kLimitMs));
    EXPECT_FALSE(mediator->loggedIn());
    EXPECT_EQ(mediator->versionNumber(), "1.8.1.1383-development");

    mediator->signInClicked();
    EXPECT_TRUE(mediator->loggingIn());
    ASSERT_TRUE(QTest::qWaitFor([&] { return mediator->loggedIn(); }, kLimitMs)) << logText("Hollin");
    EXPECT_GE(progress.count(), 1);
    EXPECT_EQ(mediator->username(), "Ada Tester");
    EXPECT_EQ(mediator->email(), "ada.tester@example.test");
    EXPECT_FALSE(mediator->loggingIn());
    // At least two changes are needed, true first and false last; changes in between are allowed,
    // so the exact count stays open.
    ASSERT_GE(loggingIn.count(), 2);
    EXPECT_TRUE(loggingIn.first().at(0).toBool());
    EXPECT_FALSE(loggingIn.last().at(0).toBool());
    EXPECT_TRUE(mediator->canQuit());

    mediator->signOutConfirmed();
    // Being signed out is not enough: the service work of the sign-out must have ended too before
    // canQuit is checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mediator->loggedIn() && !mediator->serviceWorkRunning(); }, kLimitMs))
        << logText("Hollin");
    EXPECT_EQ(mediator->email(), "Not signed in");
    EXPECT_TRUE(mediator->canQuit());

    // The app says goodbye and the service, alone now, ends by itself.
    mediator->windowClosing();
    mediator.reset();
    EXPECT_TRUE(hollin.waitForFinished(kLimitMs));
    EXPECT_EQ(hollin.exitCode(), 0);
    // True just when the wait above timed out; the kill keeps the process from outliving the test.
    if (hollin.state() != QProcess::NotRunning) {
        hollin.kill();
        hollin.waitForFinished(10000);
    }
}

}  // namespace
