/*
 * Tests how a second start passes its URI and flags to the running instance: first the JSON form
 * alone, then the exchange over the socket, then the case with no receiver. In the exchange the
 * receiver lives on the test's thread and needs its event loop, so requests run on another thread
 * while this one keeps processing events. An accepted hand-over shows up twice, as the answer to
 * the sender and as the handedOver signal.
 */
#include "InstanceHandOver.h"
#include "LogCapture.h"
#include "TempEnvironment.h"
#include "ipc/IPCAddress.h"
#include "ipc/IPCSocket.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <thread>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;
using nlohmann::json;

namespace {

TEST(InstanceHandOverTest, PayloadsAreReadStrictly) {
    const InstanceHandOver full{"net-brannor-qorvane://login?code=1", true, true, true, true};
    EXPECT_EQ(instanceHandOverFromJson(toJson(full)), full);
    EXPECT_EQ(instanceHandOverFromJson(toJson(InstanceHandOver{})), InstanceHandOver{});
    // A missing key keeps its default, but a key of the wrong type makes the whole payload
    // unreadable: {"uri": 5} gives nullopt, not a hand-over without a URI.
    const struct {
        const char* name;
        json payload;
        std::optional<InstanceHandOver> expected;
    } cases[] = {
        {"nothing set", json::object(), InstanceHandOver{}},
        {"only a uri", {{"uri", "net-brannor-qorvane://x"}}, InstanceHandOver{"net-brannor-qorvane://x"}},
        {"only a flag", {{"shutdownRequest", true}}, InstanceHandOver{std::nullopt, false, false, true, false}},
        {"a number for the uri", {{"uri", 5}}, std::nullopt},
        {"a text for a flag", {{"fromService", "yes"}}, std::nullopt},
        {"a list", json::array({1}), std::nullopt},
        {"no payload", nullptr, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(instanceHandOverFromJson(c.payload), c.expected) << c.name;
}

// Answers a raw request from another thread: the receiver lives on this (GUI) thread.
std::string askRaw(const std::string& type, const json& payload) {
    IPCSocket socket(nullptr, makeIPCAddress(kInstanceEndpointName), IPCEndpointType::Req, 0);
    struct Answer final : IIPCSocketMessageHandler {
        ErrorCode handleMessage(const IPCMessageData& message) override {
            // This sets the struct's own member, which hides the function's parameter of the same
            // name.
            type = message.messageType;
            return {};
        }
        std::string type;
    } answer;
    socket.setHandler(&answer);
    // A failure at any step gives an empty type, which equals no expected answer, so the caller's
    // comparison fails. The receive timeout keeps the thread from waiting forever.
    if (socket.open().failed() || socket.connect().failed() || socket.setReceiveTimeout(10000).failed()) return "";
    if (socket.send(type, "", payload).failed() || socket.receive().failed()) return "";
    return answer.type;
}

// The running instance answers every request at once, takes a readable hand-over and refuses the
// rest; nothing but a hand-over reaches the app.
TEST(InstanceHandOverTest, RunningInstanceTakesHandOversAndRefusesTheRest) {
    TempEnvironment env;
    LogCapture log;
    InstanceHandOverReceiver receiver;
    ASSERT_FALSE(receiver.open().failed());
    QSignalSpy taken(&receiver, &InstanceHandOverReceiver::handedOver);

    const auto ask = [](std::function<std::string()> request) {
        auto answer = std::async(std::launch::async, std::move(request));
        // Waiting in get() straight away would block the event loop the receiver needs to answer.
        // Polling with a zero timeout keeps events running, and 20000 ms outlasts the 10000 of the
        // raw request's receive timeout.
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
        return answer.get();
    };
    EXPECT_EQ(ask([] { return askRaw("somethingElse", json::object()); }), "handOverRefused");
    EXPECT_EQ(ask([] { return askRaw("handOver", {{"uri", 7}}); }), "handOverRefused");
    EXPECT_TRUE(log.anyLineContains("warning|Unreadable hand-over from another instance: "));
    // Gives a signal sent by mistake time to arrive; without the wait a count of 0 would prove
    // little.
    QTest::qWait(50);
    EXPECT_EQ(taken.count(), 0);

    // The flags alternate between true and false, so that two neighbouring ones swapped on the way
    // would fail the comparison below.
    const InstanceHandOver handOver{"net-brannor-qorvane://login?code=SECRET&state=S", true, false, true, false};
    EXPECT_EQ(ask([&] { return handOverToRunningInstance(handOver) ? "taken" : "not taken"; }), "taken");
    // The sender can have its answer before the signal has been delivered here, so the count is
    // waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return taken.count() == 1; }, 5000));
    EXPECT_EQ(taken.at(0).at(0).value<InstanceHandOver>(), handOver);
    // The log is captured from before the receiver opened, so this covers both the sending and the
    // receiving side.
    EXPECT_FALSE(log.anyLineContains("SECRET"));
}

// With nobody listening the second start knows at once that nothing was taken.
TEST(InstanceHandOverTest, WithoutARunningInstanceNothingIsTaken) {
    TempEnvironment env;
    EXPECT_FALSE(handOverToRunningInstance(InstanceHandOver{std::nullopt, true}));
}

}  // namespace
