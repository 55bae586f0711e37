/*
 * Runs the real service as a process and drives a shutdown request for an installation from its
 * three sides: the helper that asks, the desktop app that is shown what is in the way, and the
 * products that have to close. The fixture starts the service in a temporary environment and
 * connects the helper; each test then sends a request and checks both the notifications to the app
 * and the answer to the helper. A module in use is played by a real process running from that
 * file. Silence is tested with short waits, so an answer that comes too early fails the test.
 */
#include "HollinProcess.h"

#include "ServiceTestSupport.h"
#include "TempEnvironment.h"
#include "ipc/HollinUIState.h"
#include "ipc/IPCAddress.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program; the spawned process gets its environment through
// it.
extern char** environ;

namespace Brannor::Velk::Testing {
namespace {

using namespace std::chrono_literals;

constexpr auto kLimit = 20s;

// A process whose program file is the module an installer wants to replace: a copy of sleep.
class ModuleLocker {
public:
    // The copy runs under its own path, so the process maps exactly the file named as the module.
    // The file name is also what the service reports as the process name.
    explicit ModuleLocker(const std::string& program) {
        std::filesystem::copy_file("/bin/sleep", program, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        // The argument list takes pointers to writable characters, hence an array here and a
        // string copy of the path below.
        char seconds[] = "600";
        std::string path = program;
        char* argv[] = {path.data(), seconds, nullptr};
        // After a failed spawn the content of pid_ is unspecified, so it is set back to -1 for
        // started() and end() to rely on.
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    }
    ~ModuleLocker() { end(); }
    // A copy would hold the same process ID, and both objects would kill and wait for it.
    ModuleLocker(const ModuleLocker&) = delete;
    ModuleLocker& operator=(const ModuleLocker&) = delete;

    bool started() const { return pid_ > 0; }
    // May be called more than once: a test ends the process early and the destructor then finds -1
    // and does nothing. Waiting after the kill reaps the child, so it is really gone when this
    // returns and leaves no zombie behind.
    void end() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

nlohmann::json shutdownRequest(const std::string& module, bool shutdownClients) {
    return {{"title", "Test Installer"}, {"module", module}, {"shutdownVelkClients", shutdownClients}};
}

class ShutdownForInstallationEndToEndTest : public ::testing::Test {
protected:
    // The variables and the settings file have to be in place before the service starts, and the
    // helper connects only once the log says that the service is running. The keep-alive period of
    // 1 keeps the tests that wait for the service to end short.
    ShutdownForInstallationEndToEndTest() {
        env.setVariable("BRANNOR_VELK_PROBE_HOST", "127.0.0.1:9");
        env.setVariable("BRANNOR_VELK_DISCOVERY_TEMPLATE", "https://#{env}.localhost:9/rest/");
        std::filesystem::create_directories(env.dataHome() + "/Brannor/Qorvane");
        writeFile(env.dataHome() + "/Brannor/Qorvane/settings.json",
                  "{\"environmentType\":\"production\",\"exitPeriodKeepAlive\":1}");
        service = std::make_unique<HollinProcess>(std::vector<std::string>{}, env.root() + "/stderr");
        EXPECT_TRUE(waitUntil([] { return logHas("Running - waiting for clients and Gui app"); }, kLimit))
            << readHollinLog();
        helper = std::make_unique<ScriptedPeer>("ipc://TestPellock", IPCEndpointType::PairConnect,
                                                updateHelperAddress());
    }

    // The digit fills 32 places, so 'A' and 'B' give two different senders for one product name,
    // as two running instances would have.
    static std::string senderID(const std::string& name, char digit = 'A') {
        return "ipc://" + name + "1.2.3" + std::string(32, digit);
    }

    // The request socket lasts only for this call, while the session socket is kept in the map
    // under the sender ID until disconnectProduct() or the end of the test.
    bool connectProduct(const std::string& sender, const std::string& application) {
        ScriptedPeer peer(sender, IPCEndpointType::Req, serviceAddress());
        ClientConnectionData data = clientData(sender, kProductClientType, application);
        data.applicationName = application;
        if (peer.send("connect", payloadOf(data), serviceAddress()).failed()) return false;
        std::optional<IPCMessageData> reply = peer.next(kLimit);
        if (!reply || reply->messageType != "connectResponse") return false;
        // Connected to its session as a product is: a session without a peer ends on its own.
        sessions[sender] = std::make_unique<ScriptedPeer>(sender, IPCEndpointType::PairConnect, sender);
        return true;
    }
    bool disconnectProduct(const std::string& sender) {
        ScriptedPeer peer(sender, IPCEndpointType::Req, serviceAddress());
        if (peer.send("disconnect", {{"senderID", sender}, {"value", 0}}, serviceAddress()).failed()) return false;
        std::optional<IPCMessageData> reply = peer.next(kLimit);
        // The session stays open until the wait for the answer is over, so that the product leaves
        // by its "disconnect" and not by losing its peer.
        sessions.erase(sender);
        return reply && reply->messageType == "disconnectResponse";
    }
    // The desktop app, connected and past its connect answer.
    std::unique_ptr<ScriptedPeer> connectDesktopApp() {
        auto app = std::make_unique<ScriptedPeer>("ipc://TestQorvane", IPCEndpointType::PairConnect,
                                                  guiServiceAddress());
        // This function returns a value, and the fatal ASSERT macros work only in functions
        // returning void.
        EXPECT_FALSE(app->send("connect", {{"protocolVersion", 1}, {"minProtocolVersion", 1}}).failed());
        std::optional<IPCMessageData> reply = app->next(kLimit);
        EXPECT_TRUE(reply && reply->messageType == "connectResponse");
        return app;
    }
    // The next shutdown request the desktop app is sent; other notifications are passed over.
    static std::optional<NotificationsState> nextNotifications(ScriptedPeer& app) {
        // The limit counts for each message, not for the whole search.
        for (std::optional<IPCMessageData> message = app.next(kLimit); message; message = app.next(kLimit)) {
            if (message->messageType != "updatenotificationstate") continue;
            std::optional<NotificationsState> state =
                fromJson<NotificationsState>(message->payload, ProtocolVersion{0, 1});
            // A payload that cannot be read ends the search with an empty result, so the caller's
            // check fails instead of the message being skipped.
            if (!state || state->shutdownWarning) return state;
        }
        return std::nullopt;
    }
    static std::size_t logCount(const std::string& text) {
        const std::string log = readHollinLog();
        std::size_t count = 0;
        // The search goes on one character after each hit, so overlapping matches count too: "aa"
        // is found twice in "aaa".
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
        return count;
    }
    void ask(const std::string& module, bool shutdownClients) {
        // A failure here leaves only this function; the test itself goes on to its next line.
        ASSERT_FALSE(helper->send("requestShutdownForInstallation", shutdownRequest(module, shutdownClients)).failed());
    }
    // The helper's answer, or nothing within the limit.
    std::optional<std::string> answer(std::chrono::milliseconds limit = kLimit) {
        // Takes the next message whatever its type, so an unexpected answer shows up in the
        // comparison instead of being passed over.
        std::optional<IPCMessageData> reply = helper->next(limit);
        if (!reply) return std::nullopt;
        return reply->messageType;
    }

    // Members are destroyed in reverse order: the session and helper sockets first, then the
    // service, and last the environment it runs in.
    TempEnvironment env;
    std::unique_ptr<HollinProcess> service;
    std::unique_ptr<ScriptedPeer> helper;
    std::map<std::string, std::unique_ptr<ScriptedPeer>> sessions;
};

TEST_F(ShutdownForInstallationEndToEndTest, FreeModuleWithoutTheFlagIsDoneAtOnceAndTheServiceGoesOn) {
    for (const std::string& module : {std::string(), env.root() + "/NotLoadedByAnyone.so"}) {
        SCOPED_TRACE(module);
        ask(module, false);
        EXPECT_EQ(answer(), "shutdownForInstallationDone");
    }
    // Two seconds outlast the keep-alive period of one second, so a shutdown set off by the
    // request would show here.
    EXPECT_FALSE(service->waitForExit(2s).has_value());
    const std::string log = readHollinLog();
    EXPECT_NE(log.find("Module is free"), std::string::npos);
    EXPECT_NE(log.find("Shutdown request done."), std::string::npos);
    EXPECT_EQ(log.find("Launching QOR"), std::string::npos) << "nothing to show";
}

TEST_F(ShutdownForInstallationEndToEndTest, ProcessThatMapsTheModuleKeepsItLockedUntilItEnds) {
    const std::string module = env.root() + "/ModuleLocker";
    ModuleLocker locker(module);
    ASSERT_TRUE(locker.started());
    // Connected before the request is made, so that there is an app to receive the notification.
    auto app = connectDesktopApp();
    ask(module, false);
    std::optional<NotificationsState> shown = nextNotifications(*app);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->shutdownWarning);
    EXPECT_EQ(shown->shutdownMessage.title, "Test Installer");
    EXPECT_EQ(shown->shutdownMessage.processes, std::vector<std::string>{"ModuleLocker"});
    EXPECT_FALSE(shown->shutdownMessage.shutdownVelkClients);
    EXPECT_EQ(answer(1500ms), std::nullopt) << "the module is still loaded";
    EXPECT_TRUE(logHas("Module is locked by other processes"));

    locker.end();
    // The helper and the app have separate sockets, so the answer can be read first and the app's
    // notification afterwards.
    EXPECT_EQ(answer(), "shutdownForInstallationDone");
    // The scan's new count reached the desktop app, which no longer lists the ended process.
    shown = nextNotifications(*app);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->shutdownMessage.processes.empty());
    EXPECT_TRUE(logHas("No processes are locking '" + module + "' anymore"));
    // Without the flag a completed request frees the module but does not end the service.
    EXPECT_TRUE(service->running());
}

TEST_F(ShutdownForInstallationEndToEndTest, WithTheFlagDoneOnlyAfterProductsAndDesktopAppHaveGoneThenTheServiceEnds) {
    const std::string first = senderID("Product", 'A');
    const std::string second = senderID("Product", 'B');
    ASSERT_TRUE(connectProduct(first, "Atrion Studio"));
    ASSERT_TRUE(connectProduct(second, "Atrion Studio"));
    auto app = connectDesktopApp();
    ask("", true);
    std::optional<NotificationsState> shown = nextNotifications(*app);
    ASSERT_TRUE(shown);
    // Two products are connected under one application name, and the name is listed once. It
    // therefore has to stay when the first one leaves and goes only with the second.
    EXPECT_EQ(shown->shutdownMessage.processes, std::vector<std::string>{"Atrion Studio"});
    EXPECT_TRUE(shown->shutdownMessage.shutdownVelkClients);

    ASSERT_TRUE(disconnectProduct(first));
    shown = nextNotifications(*app);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->shutdownMessage.processes, std::vector<std::string>{"Atrion Studio"}) << "one is left";
    EXPECT_EQ(answer(1s), std::nullopt);
    ASSERT_TRUE(disconnectProduct(second));
    shown = nextNotifications(*app);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->shutdownMessage.processes.empty());
    // With the flag set the app counts as well: the list is empty by now, yet the request stays
    // open until the app disconnects.
    EXPECT_EQ(answer(1s), std::nullopt) << "the desktop app is still there";

    ASSERT_FALSE(app->send("disconnect").failed());
    EXPECT_EQ(answer(), "shutdownForInstallationDone");
    EXPECT_EQ(service->waitForExit(kLimit), 0);
    const std::string log = readHollinLog();
    const std::size_t completed = log.find("Shutdown request was completed, no clients connected anymore.");
    ASSERT_NE(completed, std::string::npos) << log;
    // Positions in the log stand for order in time: the clients are gone, then the request is
    // done, then the service ends.
    EXPECT_LT(completed, log.find("Shutdown request done."));
    EXPECT_LT(log.find("Shutdown request done."), log.find("Last Client or GUI exited - terminating"));
}

TEST_F(ShutdownForInstallationEndToEndTest, DesktopAppCancelsByMessageOrByLeavingWhileTheRequestNeedsIt) {
    const std::string module = env.root() + "/ModuleLocker";
    ModuleLocker locker(module);
    ASSERT_TRUE(locker.started());
    const std::string product = senderID("Product");
    ASSERT_TRUE(connectProduct(product, "Atrion Studio"));
    struct Case {
        const char* what;
        std::string module;
        bool shutdownClients;
        bool byMessage;
    };
    // The service and its log live through all three rounds, so departures are counted on from
    // here.
    std::size_t leaves = logCount("GUI disconnected");
    for (const Case& c : {Case{"cancel pressed", "", true, true},
                          Case{"leaves while products must close", "", true, false},
                          Case{"leaves while the module is loaded", module, false, false}}) {
        SCOPED_TRACE(c.what);
        auto app = connectDesktopApp();
        ask(c.module, c.shutdownClients);
        ASSERT_TRUE(nextNotifications(*app));
        if (c.byMessage) {
            ASSERT_FALSE(app->send("shutdownForInstallationCancelled").failed());
            EXPECT_EQ(answer(), "shutdownForInstallationCancelled");
            // A second cancel finds no request.
            ASSERT_FALSE(app->send("shutdownForInstallationCancelled").failed());
            // The first cancel closed the request, so the helper must not be told twice.
            EXPECT_EQ(answer(1s), std::nullopt);
            ASSERT_FALSE(app->send("disconnect").failed());
        } else {
            ASSERT_FALSE(app->send("disconnect").failed());
            EXPECT_EQ(answer(), "shutdownForInstallationCancelled");
        }
        ++leaves;
        // The next round connects a new app under the same address, so the service must first have
        // noticed that this one left.
        ASSERT_TRUE(waitUntil([&] { return logCount("GUI disconnected") == leaves; }, kLimit));
    }
    // Nothing is open any more: ending the locker answers nobody.
    locker.end();
    EXPECT_EQ(answer(1s), std::nullopt);
    // The product connected at the start is still there and keeps the service from ending as idle.
    EXPECT_TRUE(service->running());
}

// The counterpart to the cancelling departures above: no product is connected and no module is
// named, so the app itself was the last thing in the way. Its leaving gives "done" instead of
// "cancelled", and the service ends.
TEST_F(ShutdownForInstallationEndToEndTest, DesktopAppLeavingWithNothingLeftToWaitForLetsTheRequestComplete) {
    auto app = connectDesktopApp();
    ask("", true);
    ASSERT_TRUE(nextNotifications(*app));
    ASSERT_FALSE(app->send("disconnect").failed());
    EXPECT_EQ(answer(), "shutdownForInstallationDone");
    EXPECT_EQ(service->waitForExit(kLimit), 0);
}

}  // namespace
}  // namespace Brannor::Velk::Testing
