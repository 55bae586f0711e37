#include "QorvaneProcess.h"
#include "StandinProcess.h"
#include "TempEnvironment.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The only instance of the app hands a browser redirect to the real service without a window:
// the service's answer must reach it however early the service handles the URI.
class HandOverWithServiceTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (app) killAndWait(*app);
        if (hollin.state() != QProcess::NotRunning) {
            hollin.kill();
            hollin.waitForFinished(10000);
        }
    }

    void offline() {
        // Nothing leaves the machine: the online services are a closed port of loopback.
        env.setVariable("BRANNOR_VELK_PROBE_HOST", "127.0.0.1:9");
        env.setVariable("BRANNOR_VELK_DISCOVERY_TEMPLATE", "https://#{env}.localhost:9/rest/");
    }

    void online() {
        std::string error;
        standin = StandinProcess::start(error);
        ASSERT_TRUE(standin) << error;
        env.setVariable("BRANNOR_VELK_DISCOVERY_TEMPLATE", standin->discoveryTemplate());
        env.setVariable("BRANNOR_VELK_PROBE_HOST", standin->probeHost());
        env.setVariable("BRANNOR_VELK_EXTRA_CA_FILE", StandinProcess::caFile());
    }

    void startHollin() {
        const std::string appFolder = env.dataHome() + "/Brannor/Qorvane";
        fs::create_directories(appFolder);
        writeFile(appFolder + "/settings.json", R"({"environmentType":"development","exitPeriodKeepAlive":1})");
        hollin.setProgram(QString::fromStdString(buildPath("programs/Brannor/Qorvane/Hollin")));
        hollin.start();
        ASSERT_TRUE(hollin.waitForStarted(10000));
        ASSERT_TRUE(waitForLog("Hollin", "Running - waiting for clients and Gui app"));
    }

    // Starts the app with the URI; returns when it has handed the URI over.
    Clock::time_point handOver(const std::string& uri) {
        app = startQorvane({"-r", QString::fromStdString(uri)});
        EXPECT_TRUE(waitForLog("Qorvane callback", "Sending Uri: " + uri));
        return Clock::now();
    }

    TempEnvironment env;
    std::unique_ptr<StandinProcess> standin;
    QProcess hollin;
    std::unique_ptr<QProcess> app;
};

TEST_F(HandOverWithServiceTest, SignInWhileOfflineShowsTheNoInternetPage) {
    offline();
    startHollin();
    const Clock::time_point sent = handOver("net-brannor-qorvane://signin");
    ASSERT_TRUE(waitForLog("Qorvane callback", "*** pushing page: NoInternetPage.qml", 20s)) << logText("Qorvane callback");
    EXPECT_LT(Clock::now() - sent, 2s) << logText("Qorvane callback") << logText("Hollin");
    EXPECT_TRUE(waitForLog("Qorvane callback", "====== Qorvane initialised. Starting main loop."));
    EXPECT_EQ(app->state(), QProcess::Running);
    EXPECT_EQ(logText("Qorvane callback").find("Timeout waiting for protocol handler response"), std::string::npos);
}

TEST_F(HandOverWithServiceTest, SignOutWhileOnlineEndsOnTheAnswer) {
    online();
    startHollin();
    const Clock::time_point sent = handOver("net-brannor-qorvane://signout");
    ASSERT_TRUE(waitForEnd(*app, 30s));
    EXPECT_LT(Clock::now() - sent, 2s) << logText("Qorvane callback") << logText("Hollin");
    EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->exitCode(), 0);
    const std::string log = logText("Qorvane callback");
    EXPECT_NE(log.find("signal protocol handler response received: true"), std::string::npos) << log;
    EXPECT_NE(log.find("Headless execution completed successfully. Exiting."), std::string::npos);
    EXPECT_EQ(log.find("Timeout waiting for protocol handler response"), std::string::npos);
}

}  // namespace
