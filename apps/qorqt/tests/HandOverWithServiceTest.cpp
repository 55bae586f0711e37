#include "QorvaneProcess.h"
#include "RealService.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;
using namespace std::chrono_literals;

namespace {

// The only instance of the app hands a browser redirect to the real service without a window:
// the service's answer must reach it however early the service handles the URI.
class HandOverWithServiceTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (app) killAndWait(*app);
    }

    // Starts the app with the URI; returns when it has handed the URI over.
    void handOver(const std::string& uri) {
        app = startQorvane({"-r", QString::fromStdString(uri)});
        EXPECT_TRUE(waitForLog("Qorvane callback", "Sending Uri: " + uri));
    }

    TempEnvironment env;
    RealService service{env};
    std::unique_ptr<QProcess> app;
};

TEST_F(HandOverWithServiceTest, SignInWhileOfflineShowsTheNoInternetPage) {
    service.offline();
    ASSERT_TRUE(service.start());
    handOver("net-brannor-qorvane://signin");
    ASSERT_TRUE(waitForLog("Qorvane callback", "*** pushing page: NoInternetPage.qml", 20s)) << logText("Qorvane callback");
    EXPECT_TRUE(waitForLog("Qorvane callback", "====== Qorvane initialised. Starting main loop."));
    EXPECT_EQ(app->state(), QProcess::Running);
    EXPECT_EQ(logText("Qorvane callback").find("Timeout waiting for protocol handler response"), std::string::npos);
}

TEST_F(HandOverWithServiceTest, SignOutWhileOnlineEndsOnTheAnswer) {
    std::string error;
    ASSERT_TRUE(service.online(error)) << error;
    ASSERT_TRUE(service.start());
    handOver("net-brannor-qorvane://signout");
    ASSERT_TRUE(waitForEnd(*app, 30s));
    EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->exitCode(), 0);
    const std::string log = logText("Qorvane callback");
    EXPECT_NE(log.find("signal protocol handler response received: true"), std::string::npos) << log;
    EXPECT_NE(log.find("Headless execution completed successfully. Exiting."), std::string::npos);
    EXPECT_EQ(log.find("Timeout waiting for protocol handler response"), std::string::npos);
}

}  // namespace
