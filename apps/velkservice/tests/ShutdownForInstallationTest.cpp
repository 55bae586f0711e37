/*
 * Starts the service as a process and plays its peers over IPC, to check how it answers a request
 * to shut down for an installation. The fixture sets the environment first, then a test starts the
 * service, and only then are peers opened. A scripted helper sends the request and reads the
 * outcome. With no product connected the answer comes at once; with one connected the request
 * stays open until the scripted desktop app cancels it.
 */
#include "HollinProcess.h"

#include "ServiceTestSupport.h"
#include "TempEnvironment.h"
#include "ipc/IPCAddress.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Brannor::Velk::Testing {
namespace {

using namespace std::chrono_literals;

// Upper bound for things that should happen. The shorter waits below prove that nothing happens,
// so a passing run spends them in full.
constexpr auto kLimit = 20s;

class ShutdownForInstallationTest : public ::testing::Test {
protected:
    ShutdownForInstallationTest() {
        // Both addresses stay on the local machine, so no test depends on an outside host.
        env.setVariable("BRANNOR_VELK_PROBE_HOST", "127.0.0.1:9");
        env.setVariable("BRANNOR_VELK_DISCOVERY_TEMPLATE", "https://#{env}.localhost:9/rest/");
    }
    std::unique_ptr<HollinProcess> startRunning() {
        auto process = std::make_unique<HollinProcess>(std::vector<std::string>{}, env.root() + "/stderr");
        // The log line is the sign that peers may connect. ASSERT_TRUE cannot be used in a
        // function that returns a value, so a timeout is recorded and the process is still
        // returned.
        EXPECT_TRUE(waitUntil([] { return readHollinLog().find("Running - waiting") != std::string::npos; }, kLimit));
        return process;
    }
    static nlohmann::json request(const std::string& module, bool shutdownClients) {
        return {{"module", module}, {"title", "Product Update"}, {"shutdownVelkClients", shutdownClients}};
    }
    std::string senderID() const { return "ipc://Product1.2.3" + std::string(32, 'B'); }

    // Outlives the service, which each test holds as a local variable.
    TempEnvironment env;
};

TEST_F(ShutdownForInstallationTest, WithNobodyConnectedTheRequestCompletesAndEndsTheServiceOnlyWithTheFlag) {
    auto service = startRunning();
    {
        ScriptedPeer helper("ipc://TestPellock", IPCEndpointType::PairConnect, updateHelperAddress());
        helper.send("requestShutdownForInstallation", request("", false));
        std::optional<IPCMessageData> answer = helper.next(kLimit);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->messageType, "shutdownForInstallationDone");
    }
    EXPECT_FALSE(service->waitForExit(1s)) << "without the flag the service goes on";
    ScriptedPeer helper("ipc://TestPellock2", IPCEndpointType::PairConnect, updateHelperAddress());
    // A module path with no file behind it must not hold up the request.
    helper.send("requestShutdownForInstallation", request("/no/such/module.so", true));
    std::optional<IPCMessageData> answer = helper.next(kLimit);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->messageType, "shutdownForInstallationDone");
    // Once the process has ended, the log read next is complete.
    EXPECT_EQ(service->waitForExit(kLimit), 0);
    const std::string log = readHollinLog();
    EXPECT_NE(log.find("Module is free"), std::string::npos);
    EXPECT_NE(log.find("Shutdown request was completed, no clients connected anymore."), std::string::npos);
}

TEST_F(ShutdownForInstallationTest, DesktopAppShowsTheProgramsAndCancels) {
    auto service = startRunning();
    {
        ScriptedPeer requester(senderID(), IPCEndpointType::Req, serviceAddress());
        requester.send("connect", payloadOf(clientData(senderID(), kProductClientType)), serviceAddress());
        ASSERT_TRUE(requester.next(kLimit));
    }
    // Connected to its session as a product is: a session without a peer ends on its own.
    ScriptedPeer session(senderID(), IPCEndpointType::PairConnect, senderID());
    ScriptedPeer app("ipc://TestQorvane", IPCEndpointType::PairConnect, guiServiceAddress());
    app.send("connect", {{"protocolVersion", 1}, {"minProtocolVersion", 1}});
    ASSERT_TRUE(app.next(kLimit));
    ScriptedPeer helper("ipc://TestPellock", IPCEndpointType::PairConnect, updateHelperAddress());
    helper.send("requestShutdownForInstallation", request("", true));

    // The connect reply was already taken above, so the next message has to be the warning.
    std::optional<IPCMessageData> shown = app.next(kLimit);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->messageType, "updatenotificationstate");
    std::optional<NotificationsState> state = fromJson<NotificationsState>(shown->payload, ProtocolVersion{0, 1});
    ASSERT_TRUE(state) << shown->payload.dump();
    EXPECT_TRUE(state->shutdownWarning);
    EXPECT_EQ(state->shutdownMessage.title, "Product Update");
    EXPECT_EQ(state->shutdownMessage.processes, (std::vector<std::string>{"Test Product"}));
    EXPECT_FALSE(helper.next(300ms)) << "open while a product is connected";

    app.send("shutdownForInstallationCancelled");
    std::optional<IPCMessageData> answer = helper.next(kLimit);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->messageType, "shutdownForInstallationCancelled");
    app.send("shutdownForInstallationCancelled");
    EXPECT_FALSE(helper.next(500ms)) << "a second cancel does nothing";
    // The request carried the shutdown flag, yet the cancel overrides it.
    EXPECT_TRUE(service->running());
}

}  // namespace
}  // namespace Brannor::Velk::Testing
