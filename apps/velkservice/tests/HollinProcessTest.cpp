/*
 * Runs the real service in a private home and judges it from outside, by exit code, standard
 * streams, settings file, log and replies. A test writes the settings first, because the service
 * reads them while it starts, and then calls start() or startRunning(); the latter returns once
 * the log says that clients are awaited. Single questions go through request(), while a
 * ScriptedPeer holds a connection open. The exit codes seen here are 0 for a normal end, 1 for a
 * refused second instance and 2 for a failed start. What is written at shutdown is checked after
 * waitForExit().
 */
#include "OfflineHollinTest.h"

#include "CommandLine.h"
#include "ServiceTestSupport.h"
#include "TempEnvironment.h"
#include "foundation/IPlatformSupport.h"
#include "ipc/IPCAddress.h"
#include "ipc/service/ProtocolHandlerReceiverSocket.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace Brannor::Velk::Testing {
namespace {

using namespace std::chrono_literals;

using HollinProcessTest = OfflineHollinTest;

TEST_F(HollinProcessTest, UsagePrintedWithoutStartingAnything) {
    // Help wins over a mode given with it: the third case prints the usage and ends with 0 instead
    // of waiting for a redirect.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-h"}, {"--help"}, {"--help", "--redirecttest"}}) {
        auto process = start(arguments);
        EXPECT_EQ(process->waitForExit(kLimit), 0);
        EXPECT_EQ(process->standardError(), kUsageText);
    }
    EXPECT_FALSE(std::filesystem::exists(hollinLogFile()));
}

TEST_F(HollinProcessTest, UnknownWordIsReportedAndTheServiceStarts) {
    auto process = start({"foo"});
    // The process stays up in this test, so the log line, not an exit, tells that start-up is over
    // and the warning has been written.
    ASSERT_TRUE(waitUntil([] { return readHollinLog().find("Running - waiting") != std::string::npos; }, kLimit));
    EXPECT_EQ(process->standardError(), std::string("WARNING: unknown parameter given: foo\n\n") + kUsageText);
    EXPECT_TRUE(process->running());
}

TEST_F(HollinProcessTest, SecondInstanceIsRefusedWhileTheFirstGoesOn) {
    auto first = startRunning();
    auto second = start();
    // Code 1 sets a refused second instance apart from a start that failed, which ends with 2.
    EXPECT_EQ(second->waitForExit(kLimit), 1);
    EXPECT_EQ(second->standardError(), "There's another instance of this application running. Exiting\n");
    EXPECT_TRUE(first->running());
    EXPECT_TRUE(request(senderID("Probe"), "ping", nullptr).has_value()) << "the first still serves";
}

// With mode 0755 other users can enter and list the runtime folder, and the service refuses to
// take its lock there. The checks after the start are EXPECTs, so a failure still reaches the line
// that sets the mode back to 0700.
TEST_F(HollinProcessTest, UnusableRuntimeFolderFailsTheStart) {
    std::string folder;
    ASSERT_FALSE(getPlatformSupport().getRuntimeFolder(folder).failed());
    ::chmod(folder.c_str(), 0755);
    auto process = start();
    EXPECT_EQ(process->waitForExit(kLimit), 2);
    EXPECT_NE(process->standardError().find("Cannot take the single-instance lock: ERROR"), std::string::npos) << process->standardError();
    ::chmod(folder.c_str(), 0700);
}

TEST_F(HollinProcessTest, RedirectTestEndsAfterOneUriAndLogsNoQuery) {
    auto process = start({"--redirecttest", "--delayOnExit", "100"});
    // start() numbers its runs from 1 and HollinProcess appends ".out" for standard output, so the
    // first run's output is in stderr1.out. A start() added before this one would shift the
    // number.
    const std::string out = env.root() + "/stderr1.out";
    // Retried until the test mode has bound its socket.
    ASSERT_TRUE(waitUntil(
        [] { return !sendProtocolHandlerUri("net-brannor-qorvane://login/?code=SECRETCODE&state=xyz", 0).failed(); },
        kLimit));
    EXPECT_EQ(process->waitForExit(kLimit), 0);
    const std::string output = readFile(out);
    EXPECT_NE(output.find("Waiting for response"), std::string::npos) << output;
    EXPECT_NE(output.find("Protocol handler callback received: net-brannor-qorvane://login/"), std::string::npos)
        << output;
    // The output names the URI up to its path; the query carries the login code and must stay out
    // of it.
    EXPECT_EQ(output.find("SECRETCODE"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(hollinLogFile()));
}

TEST_F(HollinProcessTest, SettingsFileIsReadAppliedAndRewritten) {
    struct Case {
        std::optional<std::string> file;
        std::string expectedLine;  // empty: none of the two lines below
        std::string environment;
    };
    // Anything not understood falls back to its default without a load failure. "Staging" with a
    // capital is no known environment and gives production, the number 1 is not taken for a
    // boolean, so enableDebugLog stays false, and unknownKey is gone from the rewritten file. Of
    // these cases, the missing file is the one that logs a failed load.
    const std::vector<Case> cases{
        {std::nullopt, "[error] [", "production"},
        {"{}", "", "production"},
        {"{\"environmentType\":\"staging\",\"unknownKey\":5}", "Setting up environment: staging", "staging"},
        {"{\"environmentType\":\"Staging\"}", "", "production"},
        {"{\"environmentType\":\"production\",\"enableDebugLog\":1}", "", "production"},
    };
    for (const Case& c : cases) {
        // Clears what the previous run wrote when it ended, so each case starts from its own file
        // or from none.
        std::filesystem::remove_all(appFolder());
        if (c.file) writeSettings(*c.file);
        auto process = startRunning();
        process->terminate();
        // The file is rewritten by the time the service has ended, so it must have exited before
        // the comparison below.
        ASSERT_EQ(process->waitForExit(kLimit), 0);
        const std::string log = readHollinLog();
        const bool failedLine = log.find("Failed to load settings. Using default settings.") != std::string::npos;
        EXPECT_EQ(failedLine, !c.file.has_value()) << log;
        EXPECT_EQ(log.find("Setting up environment: staging") != std::string::npos,
                  c.expectedLine == "Setting up environment: staging")
            << log;
        // The whole text is compared, so key order, indentation, the defaults and the final line
        // feed are all fixed; a new setting has to be added here too.
        EXPECT_EQ(readFile(settingsFile()),
                  "{\n    \"asyncTokenRefreshThresholdMinutes\": 1440,\n    \"enableDebugLog\": false,\n"
                  "    \"environmentType\": \"" +
                      c.environment +
                      "\",\n    \"exitPeriodKeepAlive\": 10,\n    \"keepAliveAfterBrowserLoginSeconds\": 300,\n"
                      "    \"networkCheckOperationTimeoutSeconds\": 3,\n    \"removeUnresponsiveClients\": true,\n"
                      "    \"tlsRevocationForceSoftFail\": false\n}\n")
            << (c.file ? *c.file : "(no file)");
    }
}

TEST_F(HollinProcessTest, FailedStartLeavesTheSettingsFileAsItWas) {
    // The uneven spacing, the unknown key and the trailing blanks would not survive a rewrite, so
    // a byte-for-byte match shows that the file was left alone.
    const std::string original = "{ \"environmentType\": \"staging\", \"kept\": [1, 2, 3] }  ";
    writeSettings(original);
    // The hand-over endpoint taken by somebody else: the start fails before the settings are read.
    ProtocolHandlerReceiverSocket occupant(nullptr);
    // The occupant has to hold the endpoint until the service has given up, so it lives to the end
    // of the test.
    ASSERT_FALSE(occupant.open().failed());
    auto process = start({"--delayOnExit", "50"});
    EXPECT_EQ(process->waitForExit(kLimit), 2) << process->standardError();
    EXPECT_EQ(readFile(settingsFile()), original);
    const std::string log = readHollinLog();
    const auto failure = log.find("Failed to initialise protocol handler receiver.");
    ASSERT_NE(failure, std::string::npos) << log;
    EXPECT_LT(failure, log.find("========== Hollin terminating"));
    EXPECT_LT(log.find("========== Hollin terminating"), log.find("Pausing for 50ms before exit"));
}

TEST_F(HollinProcessTest, ProductClientConnectsPingsLeavesAndTheServiceEnds) {
    // An idle period of 1 s lets the service end by itself well within kLimit once the client has
    // left.
    writeSettings("{\"environmentType\":\"development\",\"exitPeriodKeepAlive\":1}");
    auto process = startRunning();
    const std::string sender = senderID("Product");
    std::optional<IPCMessageData> connected =
        request(sender, "connect", payloadOf(clientData(sender, kProductClientType)));
    ASSERT_TRUE(connected);
    EXPECT_EQ(connected->messageType, "connectResponse");
    // Development is 0 on the wire, so the fallback of -1 keeps a missing field from passing as
    // it.
    EXPECT_EQ(connected->payload.value("environmentType", -1), 0);
    std::optional<IPCMessageData> pong = request(sender, "ping", nullptr);
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->messageType, "pingRsp");
    std::optional<IPCMessageData> left = request(sender, "disconnect", {{"senderID", sender}, {"value", 0}});
    ASSERT_TRUE(left);
    EXPECT_EQ(left->messageType, "disconnectResponse");

    EXPECT_EQ(process->waitForExit(kLimit), 0);
    const std::string log = readHollinLog();
    std::size_t at = 0;
    for (const char* line : {"Client added: TestApp [", "Removing client ", "Client successfully removed",
                             "No clients or GUI connected - will exit in 1s", "Last Client or GUI exited - terminating",
                             "========== Hollin terminating", "Terminating engine IPC sockets",
                             "Terminating Update Helper Socket", "Terminating Protocol Handler Socket",
                             "Engine IPC sockets terminated"}) {
        // Each search starts at the previous hit, so the lines must appear in this order, though
        // others may stand between them.
        const std::size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        at = found;
    }
}

TEST_F(HollinProcessTest, WithNobodyEverConnectingTheServiceKeepsRunning) {
    // The wait of 3 s below is three times this idle period: a countdown that began at start-up,
    // before any client had come, would end the service within it.
    writeSettings("{\"environmentType\":\"production\",\"exitPeriodKeepAlive\":1}");
    auto process = startRunning();
    EXPECT_FALSE(process->waitForExit(3s).has_value());
    EXPECT_EQ(readHollinLog().find("No clients or GUI connected"), std::string::npos);
}

TEST_F(HollinProcessTest, DesktopAppPeerGetsTheUiStateOnConnect) {
    writeSettings("{\"environmentType\":\"staging\",\"exitPeriodKeepAlive\":1}");
    auto process = startRunning();
    {
        ScriptedPeer app("ipc://TestQorvane", IPCEndpointType::PairConnect, guiServiceAddress());
        ASSERT_FALSE(app.send("connect", {{"protocolVersion", 1}, {"minProtocolVersion", 1}}).failed());
        std::optional<IPCMessageData> reply = app.next(std::chrono::milliseconds(kLimit));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->messageType, "connectResponse");
        std::optional<HollinUIState> state = fromJson<HollinUIState>(reply->payload, ProtocolVersion{0, 1});
        ASSERT_TRUE(state) << reply->payload.dump();
        // Staging is 1 here, as the settings written above ask, while development is 0 in the
        // product's connect reply.
        EXPECT_EQ(state->coreState.environmentType, 1);
        EXPECT_EQ(state->coreState.loggedInState, 0);
        ASSERT_FALSE(app.send("disconnect").failed());
    }
    EXPECT_EQ(process->waitForExit(kLimit), 0);
    const std::string log = readHollinLog();
    EXPECT_NE(log.find("GUI connected"), std::string::npos);
    EXPECT_NE(log.find("GUI disconnected"), std::string::npos);
}

TEST_F(HollinProcessTest, MinimumVersionWarningStartsTheClosedDesktopApp) {
    const std::string record = installRecordingDesktopApp();
    auto process = startRunning();
    const std::string sender = senderID("OldProduct");
    ASSERT_TRUE(request(sender, "connect", payloadOf(clientData(sender, kProductClientType))));
    std::optional<IPCMessageData> reply = request(sender, "showMinimumVersionWarning", {{"value", sender}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->messageType, "showMinimumVersionWarningResponse");
    // The desktop app is a process of its own, so its record can appear after the reply has
    // arrived.
    ASSERT_TRUE(waitUntil([&] { return !readFile(record).empty(); }, kLimit));
    // The script appends one line for each start, so an exact match also shows that the app was
    // started once.
    EXPECT_EQ(readFile(record), "--fromhollin --minversionwarning\n");
    EXPECT_NE(readHollinLog().find("Launching QOR to show minimum version warning"), std::string::npos);
}

// No desktop app is installed in this test, so the launch finds no program. A launched app that
// stays away is waited for up to 30 s, longer than the 20 s of kLimit, so a service that treated
// the failed launch as a pending one would miss the limit.
TEST_F(HollinProcessTest, FailedDesktopAppStartDoesNotKeepTheServiceAlive) {
    writeSettings("{\"environmentType\":\"production\",\"exitPeriodKeepAlive\":1}");
    auto process = startRunning();
    const std::string sender = senderID("Product");
    ASSERT_TRUE(request(sender, "connect", payloadOf(clientData(sender, kProductClientType))));
    {
        ScriptedPeer session(sender, IPCEndpointType::PairConnect, sender);
        ASSERT_FALSE(session.send("openQOR").failed());
        // openQOR gets no reply that could be awaited here, so the log shows that it was handled
        // before the client disconnects.
        ASSERT_TRUE(waitUntil([] { return readHollinLog().find("Launching QOR") != std::string::npos; }, kLimit));
    }
    ASSERT_TRUE(request(sender, "disconnect", {{"senderID", sender}, {"value", 0}}));
    EXPECT_EQ(process->waitForExit(kLimit), 0) << readHollinLog();
    EXPECT_NE(readHollinLog().find("Can't launch exe as path not found"), std::string::npos);
}

TEST_F(HollinProcessTest, RestartAfterKillBindsEveryEndpointAgain) {
    auto first = startRunning();
    // SIGKILL gives the service no chance to clean up, so the second start has to cope with
    // whatever the first left behind.
    first->kill9();
    // Without this, startRunning() could find the first run's "Running" line and return before the
    // second is ready.
    std::filesystem::remove(hollinLogFile());
    auto second = startRunning();
    const std::string sender = senderID("Product");
    std::optional<IPCMessageData> connected =
        request(sender, "connect", payloadOf(clientData(sender, kProductClientType)));
    ASSERT_TRUE(connected);
    EXPECT_EQ(connected->messageType, "connectResponse");
    // The product above tested the service address; this peer tests the separate one for the
    // desktop app.
    ScriptedPeer app("ipc://TestQorvane", IPCEndpointType::PairConnect, guiServiceAddress());
    ASSERT_FALSE(app.send("connect", {{"protocolVersion", 1}, {"minProtocolVersion", 1}}).failed());
    std::optional<IPCMessageData> reply = app.next(std::chrono::milliseconds(kLimit));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->messageType, "connectResponse");
}

}  // namespace
}  // namespace Brannor::Velk::Testing
