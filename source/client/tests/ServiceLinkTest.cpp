/*
 * Runs the client's proxy against a scripted service that lives in the test's process and pumps
 * its messages on a thread of its own. A test picks a script, starts the service and then leads
 * the proxy through initialise, connect, requests and disconnect. Results are read from the
 * returned error codes, the service's event list and the captured log. The fixture shortens the
 * shared client timings for each test, so that the failing paths end within seconds, and restores
 * them afterwards.
 */
#include "LogCapture.h"
#include "ScriptedService.h"
#include "TempEnvironment.h"
#include "WaitUntil.h"
#include "client/connection/ClientIdentity.h"
#include "client/connection/ClientSideHollinIPCProxy.h"
#include "client/connection/ClientTimings.h"
#include "foundation/IPlatformSupport.h"
#include "foundation/VelkErrorCategory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;
using namespace std::chrono_literals;

namespace {

// The scripted service on a thread of the test, holding the service's lock.
class ServiceThread {
public:
    // Takes the lock and opens the service before the thread starts, so a client finds both in
    // place as soon as the constructor returns, and opened_ is no longer written once the thread
    // runs.
    explicit ServiceThread(ServiceScript script) : service_(script) {
        lock_ = getPlatformSupport().createSingleInstanceLocker("Hollin");
        opened_ = !service_.open().failed();
        thread_ = std::thread([this] {
            while (!stop_) service_.pump();
        });
    }
    // The loop uses stop_ and service_, so the thread has to be joined before the members are
    // destroyed.
    ~ServiceThread() {
        stop_ = true;
        thread_.join();
    }
    bool opened() const { return opened_; }
    // Returns a list by value, so a caller searches its own copy while the thread goes on pumping.
    std::vector<std::string> events() const { return service_.events(); }
    bool saw(const std::string& prefix) const {
        const auto all = events();
        // With position 0, rfind can match only at the very start: "ping" finds "ping abc" but not
        // "a ping".
        return std::any_of(all.begin(), all.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    }
    // Meant for messages without an answer, such as openDesktopApp, where the call can return
    // before the service has read anything. After an exchange that waits for its answer, saw is
    // enough.
    bool waitFor(const std::string& prefix, std::chrono::milliseconds limit = 10s) const {
        return waitUntil([&] { return saw(prefix); }, limit);
    }
    // Gives up the lock while the thread keeps pumping: to a client that looks at the lock the
    // service is gone, although its messages are still handled.
    void dropLock() { lock_.reset(); }
    void queueToClient(const std::string& sender, const std::string& type, const nlohmann::json& payload) {
        service_.queueToClient(sender, type, payload);
    }

private:
    ScriptedService service_;
    std::unique_ptr<ISingleInstanceLocker> lock_;
    bool opened_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class ServiceLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = clientTimings();
        // Starts from the current values, so timings not set here, such as keepAlivePeriod, stay
        // as they were.
        ClientTimings quick = saved_;
        // Generous for answers that come (a loaded machine), short where none ever comes.
        quick.pingBudget = 3000ms;
        quick.replyWait = 2000ms;
        quick.serviceStartLimit = 1000ms;
        setClientTimings(quick);
    }
    // Runs after a failed assertion too, and also undoes timings that a test has changed by
    // itself.
    void TearDown() override { setClientTimings(saved_); }

    ClientConnectionData dataFor(const std::string& senderID) {
        ClientConnectionData data;
        data.clientAppID = "Product1.0";
        data.senderID = senderID;
        data.applicationName = "Product";
        data.applicationVersion = "1.0";
        return data;
    }
    // Makes a new identity, so a test calls it once and passes the same value to each step:
    // replies are addressed to it and the service's events name it.
    std::string newSenderID() {
        return makeClientIdentity("Product", "1.0", false, &ClientSideHollinIPCProxy::addressOf).senderID;
    }

    TempEnvironment env;
    LogCapture log;
    ClientTimings saved_;
};

}  // namespace

TEST_F(ServiceLinkTest, ConnectsOpensTheDesktopAppAndDisconnects) {
    ServiceThread service(ServiceScript::Normal);
    ASSERT_TRUE(service.opened());
    const std::string sender = newSenderID();
    ClientSideHollinIPCProxy proxy(true);

    EXPECT_FALSE(proxy.openDesktopApp().failed());  // before the connect: nothing is sent
    ASSERT_FALSE(proxy.initialiseServiceConnection(sender).failed());
    EXPECT_TRUE(log.contains("info|Hollin is running"));
    EXPECT_TRUE(log.contains("info|Sending ping to Hollin"));
    EXPECT_TRUE(log.contains("info|ping response received in " + sender + ": from velk service"));

    ASSERT_FALSE(proxy.connect(dataFor(sender)).failed());
    EXPECT_TRUE(log.contains("info|Got client connect response"));
    EXPECT_EQ(1, proxy.getServerEnvironmentType());
    // The pid is the test's own, because the proxy runs in this process. No wait is needed, since
    // connect has already received the service's answer.
    EXPECT_TRUE(service.saw("connect " + sender + " Product1.0 0 " + std::to_string(getpid()) + " true"));
    EXPECT_TRUE(proxy.link().isKeepAliveRunning());

    EXPECT_FALSE(proxy.openDesktopApp().failed());
    EXPECT_TRUE(service.waitFor("openQOR " + sender));
    EXPECT_FALSE(proxy.showMinimumVersionWarning(sender).failed());
    EXPECT_TRUE(service.saw("minimumVersionWarning " + sender));

    EXPECT_FALSE(proxy.disconnect(sender).failed());
    EXPECT_TRUE(service.saw("disconnect " + sender + " 0"));
    // The keep-alive that connect started ends with the disconnect.
    EXPECT_FALSE(proxy.link().isKeepAliveRunning());
    EXPECT_TRUE(log.contains("info|Sending disconnect message"));
    EXPECT_TRUE(log.contains("info|Got client disconnect response"));
    EXPECT_TRUE(log.contains("info|=> Disconnect done"));
}

TEST_F(ServiceLinkTest, AnswersThatAreDamagedOrMisaddressedFailTheConnect) {
    struct Case {
        ServiceScript script;
        // Whether the reply gets as far as the proxy. Refused and damaged replies do and are
        // logged as errors; a misaddressed one is dropped, so connect fails with the same code but
        // without either line.
        bool errorLine;
    };
    for (const Case& c : {Case{ServiceScript::RefuseConnect, true}, Case{ServiceScript::DamagedConnect, true},
                          Case{ServiceScript::MisaddressedConnect, false}}) {
        // The log is shared by all cases, and lines of the previous one would satisfy the checks
        // below. Service and proxy are built anew in each round, which frees the lock for the next
        // service.
        log.clear();
        ServiceThread service(c.script);
        const std::string sender = newSenderID();
        ClientSideHollinIPCProxy proxy(false);
        ASSERT_FALSE(proxy.initialiseServiceConnection(sender).failed());
        const ErrorCode result = proxy.connect(dataFor(sender));
        EXPECT_EQ(VelkErrorConnectingToHollin, result.value);
        // Compared as well because an error number has a meaning only within its category.
        EXPECT_EQ(&velkErrorCategory(), result.category);
        EXPECT_EQ(2, proxy.getServerEnvironmentType());
        EXPECT_FALSE(proxy.link().isKeepAliveRunning());
        EXPECT_EQ(c.errorLine, log.contains("error|ERROR: connecting " + sender + " to hollin"));
        // A reply for another address never reaches the proxy.
        EXPECT_EQ(c.errorLine, log.contains("info|Got client connect response"));
        // Without a successful connect this reports success but sends nothing.
        EXPECT_FALSE(proxy.openDesktopApp().failed());
        EXPECT_FALSE(service.saw("openQOR"));
    }
}

TEST_F(ServiceLinkTest, PingAnswerFromAnotherAddressDoesNotCount) {
    ServiceThread service(ServiceScript::ForeignPingAnswer);
    const std::string sender = newSenderID();
    ClientSideHollinIPCProxy proxy(false);
    const ErrorCode result = proxy.initialiseServiceConnection(sender);
    EXPECT_EQ(VelkErrorConnectingToHollin, result.value);
    EXPECT_FALSE(log.anyLineContains("ping response received"));
    // The ping did arrive, so the failure comes from the address of the answer and not from an
    // unreachable service.
    EXPECT_TRUE(service.saw("ping " + sender));
}

TEST_F(ServiceLinkTest, ServiceThatNeverAnswersFailsWithinThePingBudget) {
    ServiceThread service(ServiceScript::NeverAnswer);
    ClientSideHollinIPCProxy proxy(false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(VelkErrorConnectingToHollin, proxy.initialiseServiceConnection(newSenderID()).value);
    // Far above the 3000 ms budget, to tell a bounded wait from an endless one even on a loaded
    // machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
}

TEST_F(ServiceLinkTest, WithoutAServiceTheStartFailsAndDisconnectSendsNothing) {
    // The program root holds no service.
    const std::string sender = newSenderID();
    ClientSideHollinIPCProxy proxy(false);
    const ErrorCode result = proxy.initialiseServiceConnection(sender);
    // Nothing holds the lock, so the proxy tries to launch the service and reports a failed start,
    // not a failed connection.
    EXPECT_EQ(VelkErrorStartingHollin, result.value);
    EXPECT_TRUE(log.contains("info|Hollin isn't running. Launching"));
    EXPECT_FALSE(proxy.disconnect(sender).failed());
    EXPECT_TRUE(log.contains("info|=> Disconnect done"));
    EXPECT_FALSE(log.contains("info|Sending disconnect message"));
}

TEST_F(ServiceLinkTest, KeepAlivePingsAndStopsWhenTheServiceIsGone) {
    ClientTimings quick = clientTimings();
    // Set before the connect, which starts the keep-alive.
    quick.keepAlivePeriod = 150ms;
    setClientTimings(quick);
    auto service = std::make_unique<ServiceThread>(ServiceScript::Normal);
    const std::string sender = newSenderID();
    ClientSideHollinIPCProxy proxy(false);
    ASSERT_FALSE(proxy.initialiseServiceConnection(sender).failed());
    ASSERT_FALSE(proxy.connect(dataFor(sender)).failed());
    auto pings = [&] {
        const auto all = service->events();
        return std::count(all.begin(), all.end(), "ping " + sender);
    };
    // The initial handshake has already sent a ping, so the count is taken relative to this value.
    const auto initialPings = pings();
    waitUntil([&] { return pings() >= initialPings + 3; }, 20s);
    EXPECT_GE(pings(), initialPings + 3);

    // The thread still pumps, so it is the lost lock that ends the keep-alive and not a missing
    // answer.
    service->dropLock();
    waitUntil([&] { return !proxy.link().isKeepAliveRunning(); }, 20s);
    EXPECT_FALSE(proxy.link().isKeepAliveRunning());
}

TEST_F(ServiceLinkTest, ConnectAnswerOnTheSessionSocketIsIgnored) {
    ServiceThread service(ServiceScript::Normal);
    const std::string sender = newSenderID();
    ClientSideHollinIPCProxy proxy(false);
    ASSERT_FALSE(proxy.initialiseServiceConnection(sender).failed());
    ASSERT_FALSE(proxy.connect(dataFor(sender)).failed());
    // Removes the line logged by the real connect, so that the check for it below can only find
    // one caused by the queued message.
    log.clear();
    // Carries environment type 0 where the script answered 1, so a value taken over from this
    // message would show below.
    service.queueToClient(sender, "connectResponse", nlohmann::json{{"environmentType", 0}, {"connectionSuccesful", true}});
    // The session's own thread reads the socket.
    waitUntil([&] { return log.anyLineContains("Ignoring connect response"); }, 10s);
    EXPECT_TRUE(log.contains("warning|Ignoring connect response on the session socket of " + sender));
    EXPECT_FALSE(log.contains("info|Got client connect response"));
    EXPECT_EQ(1, proxy.getServerEnvironmentType());
    // The session socket is still the one that was opened: it still reaches the service.
    EXPECT_FALSE(proxy.openDesktopApp().failed());
    EXPECT_TRUE(service.waitFor("openQOR " + sender));
}
