#include "LogCapture.h"
#include "MediatorWithWindow.h"
#include "QorvaneProcess.h"
#include "RealService.h"

#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;
using namespace std::chrono_literals;

namespace {

constexpr int kLimitMs = 60000;

// Pellock asks the service to have its clients quit for an installation; it waits for the answer.
std::unique_ptr<QProcess> startPellock(const QStringList& arguments) {
    auto pellock = std::make_unique<QProcess>();
    pellock->start(QString::fromStdString(buildPath("programs/Brannor/Qorvane/Pellock")), arguments);
    pellock->waitForStarted(10000);
    return pellock;
}

std::size_t occurrences(const std::string& text, const std::string& fragment) {
    std::size_t count = 0;
    for (std::size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++count;
    return count;
}

// The service ends (SIGTERM) while the app runs and is started again: the app shows that it cannot
// reach the service, connects again as at start, and then signs out and shows the shutdown request.
TEST(ServiceRestartWithServiceTest, SignOutAndTheShutdownRequestWorkAfterTheServiceStartedAgain) {
    TempEnvironment env;
    RealService service(env);
    std::string error;
    ASSERT_TRUE(service.online(error)) << error;
    useHeadlessBrowser(env);
    ASSERT_TRUE(service.start());

    LogCapture log;
    MediatorWithWindow app;
    VelkServiceMediator* mediator = app.mediator.get();
    const QmlWindowProbe& probe = app.probe;
    mediator->initialiseVelk(true);
    ASSERT_TRUE(probe.waitForTopPage("LoginPage", kLimitMs)) << log.text();
    mediator->signInClicked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return mediator->loggedIn(); }, kLimitMs)) << logText("Hollin");
    ASSERT_TRUE(probe.waitForTopPage("HomePage"));

    ASSERT_TRUE(service.stop());
    ASSERT_TRUE(probe.waitForTopPage("HOLNConnectionErrorPage", kLimitMs)) << log.text();
    EXPECT_TRUE(mediator->canQuit());

    ASSERT_TRUE(service.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return mediator->linkReady(); }, kLimitMs)) << log.text();
    EXPECT_TRUE(waitForLog("Hollin", "GUI connected"));
    // The new service keeps the sign-in: the home page again.
    ASSERT_TRUE(probe.waitForTopPage("HomePage")) << log.text() << logText("Hollin");
    EXPECT_TRUE(mediator->loggedIn());

    mediator->signOutConfirmed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mediator->loggedIn() && !mediator->serviceWorkRunning(); }, kLimitMs))
        << logText("Hollin");
    EXPECT_TRUE(waitForLog("Hollin", "logoutPressed message received"));

    const auto pellock = startPellock({"--shutdown-for-update", "--title", "Painter Suite"});
    ASSERT_TRUE(probe.waitForTopPage("ShutdownPage", kLimitMs)) << log.text() << logText("Hollin");
    EXPECT_EQ(mediator->applicationNameToUpdate(), "Painter Suite");
    mediator->cancelInstallationPage();
    ASSERT_TRUE(pellock->waitForFinished(kLimitMs));
    EXPECT_EQ(pellock->exitCode(), 1);
}

// The app itself, after the service started again: the service's own start of the app for a page
// and a browser redirect are handed to the running app, which takes them at once.
TEST(ServiceRestartWithServiceTest, RunningAppTakesWhatLaterStartsHandOver) {
    TempEnvironment env;
    RealService service(env);
    service.offline();
    ASSERT_TRUE(service.start());
    auto app = startQorvane({});
    ASSERT_TRUE(waitForLog("Qorvane", "======== Mediator: hollinConnected finished."));

    ASSERT_TRUE(service.stop());
    ASSERT_TRUE(waitForLog("Qorvane", "*** pushing page: HOLNConnectionErrorPage.qml")) << logText("Qorvane");
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(waitForLog("Qorvane", "Mediator: connected to the service again")) << logText("Qorvane");
    ASSERT_TRUE(waitForLog("Hollin", "GUI connected"));

    const auto pellock = startPellock({"--shutdown-for-update"});
    ASSERT_TRUE(waitForLog("Qorvane", "*** pushing page: ShutdownPage.qml")) << logText("Qorvane") << logText("Hollin");

    // As the service starts the app when it takes the app for gone.
    auto forService = startQorvane({"--fromhollin", "--shutdownrequest"});
    ASSERT_TRUE(waitForEnd(*forService, 30s));
    EXPECT_EQ(forService->exitCode(), 0) << logText("Qorvane callback");
    EXPECT_NE(logText("Qorvane callback").find("The running instance took the hand-over"), std::string::npos);
    EXPECT_TRUE(waitForLog("Qorvane", "Hand-over from another instance: no uri, from hollin, shutdown request"));
    // The running app said "connect" again, and the service answered with the request in its state.
    EXPECT_TRUE(waitForLog("Qorvane", "Mediator: the service asked for the window; sending connect again"));
    EXPECT_TRUE(QTest::qWaitFor([] { return occurrences(logText("Hollin"), "GUI connected") >= 2; }, kLimitMs))
        << logText("Hollin");

    auto redirect = startQorvane({"-r", "net-brannor-qorvane://signout"});
    ASSERT_TRUE(waitForEnd(*redirect, 30s));
    EXPECT_EQ(redirect->exitCode(), 0);
    const std::string callback = logText("Qorvane callback");
    EXPECT_NE(callback.find("The running instance took the hand-over"), std::string::npos) << callback;
    EXPECT_EQ(callback.find("sending URI and exiting"), std::string::npos) << callback;
    EXPECT_TRUE(waitForLog("Qorvane", "Mediator: protocolHandlerResponseReceived: ")) << logText("Qorvane");
    EXPECT_EQ(app->state(), QProcess::Running);

    killAndWait(*app);
    pellock->kill();
    pellock->waitForFinished(10000);
}

}  // namespace
