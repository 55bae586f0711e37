#include "IPCThreadContext.h"
#include "LogCapture.h"
#include "TempEnvironment.h"
#include "foundation/VelkErrorCategory.h"
#include "ipc/IPCAddress.h"
#include "ipc/IPCSocket.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;

namespace {

// The service's end of the socket, read and written from the test's thread.
struct ServiceEnd final : IIPCSocketMessageHandler {
    ServiceEnd() : socket(this, guiServiceAddress(), IPCEndpointType::PairBind, kNonBlockingSend) {
        socket.open();
        socket.setReceiveTimeout(20);
    }
    ErrorCode handleMessage(const IPCMessageData& message) override {
        received.push_back(message);
        return {};
    }
    // Reads until count messages are in (by default for about 10 s at most).
    bool receiveUntil(std::size_t count, int rounds = 500) {
        for (int i = 0; i < rounds && received.size() < count; ++i) socket.receive();
        return received.size() >= count;
    }
    // The app's socket connects in the background: until it has, a non-blocking send finds no
    // peer. Sends again until the service end has count messages.
    bool sendUntilReceived(IIPCThreadContext& context, const IPCMessageTypeAndPayload& message, std::size_t count) {
        for (int i = 0; i < 100 && received.size() < count; ++i) {
            if (context.send(message).failed()) return false;
            for (int j = 0; j < 5 && received.size() < count; ++j) socket.receive();
        }
        return received.size() >= count;
    }
    IPCSocket socket;
    std::vector<IPCMessageData> received;
};

std::unique_ptr<IPCSocket> appSocket() {
    auto socket = std::make_unique<IPCSocket>(nullptr, "ipc://TestQorvane", IPCEndpointType::PairConnect, kNonBlockingSend);
    EXPECT_FALSE(socket->open().failed());
    EXPECT_FALSE(socket->connect(guiServiceAddress()).failed());
    return socket;
}

class IpcThreadTest : public ::testing::Test {
protected:
    TempEnvironment env;
    LogCapture log;
};

TEST_F(IpcThreadTest, HandlerRunsOnTheGuiThreadWhileReceivingRunsOnTheIpcThread) {
    ServiceEnd service;
    auto socket = appSocket();
    IPCThreadContext context;
    context.start();
    context.setUp(*socket);

    QThread* receivingThread = nullptr;
    QObject::connect(
        context.worker(), &IPCSocketThreadWorker::ipcMessageReceived, context.worker(),
        [&](const IPCMessageData&) { receivingThread = QThread::currentThread(); }, Qt::DirectConnection);
    std::vector<std::pair<QThread*, std::string>> handled;
    context.setMessageHandler([&](IPCMessageData message) {
        handled.emplace_back(QThread::currentThread(), message.messageType);
    });

    // The app's first message lets the service end learn the peer before it answers.
    ASSERT_TRUE(service.sendUntilReceived(context, {"ping", nullptr}, 1));
    EXPECT_EQ(service.received[0].messageType, "ping");
    EXPECT_EQ(service.received[0].IPCSocketAddress, "ipc://TestQorvane");
    EXPECT_TRUE(service.received[0].destinationID.empty());

    ASSERT_FALSE(service.socket.send("pingRsp", "", nullptr).failed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !handled.empty(); }, 10000));
    EXPECT_EQ(handled[0].first, QCoreApplication::instance()->thread());
    EXPECT_EQ(handled[0].second, "pingRsp");
    EXPECT_EQ(receivingThread, &context.thread());
    EXPECT_EQ(context.worker()->thread(), &context.thread());

    context.tearDown();
    EXPECT_TRUE(context.stop());
}

TEST_F(IpcThreadTest, SendWithoutWorkerIsAnIpcFailureAndSendsNothing) {
    ServiceEnd service;
    auto socket = appSocket();
    IPCThreadContext context;
    EXPECT_EQ(context.send({"ping", nullptr}).value, VelkIpcFailure);
    context.start();
    context.setUp(*socket);
    context.tearDown();
    EXPECT_EQ(context.send({"ping", nullptr}).value, VelkIpcFailure);
    EXPECT_FALSE(context.hasWorker());
    EXPECT_TRUE(context.stop());
    EXPECT_FALSE(service.receiveUntil(1, 25));
}

TEST_F(IpcThreadTest, MessagesQueuedJustBeforeTearDownStillGoOut) {
    ServiceEnd service;
    auto socket = appSocket();
    IPCThreadContext context;
    context.start();
    context.setUp(*socket);
    ASSERT_TRUE(service.sendUntilReceived(context, {"ping", nullptr}, 1));
    for (int i = 0; i < 5; ++i) ASSERT_FALSE(context.send({"flushRetryQueue", {{"value", i}}}).failed());
    context.tearDown();
    EXPECT_TRUE(context.stop());
    ASSERT_TRUE(service.receiveUntil(6));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(service.received[i + 1].payload, nlohmann::json({{"value", i}}));
}

// Start, set-up, send, tear-down and stop in a row, as a re-connecting app does; the sanitizer
// build runs it too.
TEST_F(IpcThreadTest, TwentyCyclesInARowDeliverEveryMessage) {
    ServiceEnd service;
    IPCThreadContext context;
    int handled = 0;
    for (int cycle = 0; cycle < 20; ++cycle) {
        auto socket = appSocket();
        // The worker must be gone before the socket, also when an assertion ends the test early.
        auto guard = qScopeGuard([&] {
            context.tearDown();
            context.stop();
        });
        context.start();
        context.setUp(*socket);
        context.setMessageHandler([&](IPCMessageData) { ++handled; });
        ASSERT_TRUE(service.sendUntilReceived(context, {"ping", {{"cycle", cycle}}}, service.received.size() + 1))
            << "cycle " << cycle;
        service.socket.send("pingRsp", "", nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return handled == cycle + 1; }, 10000)) << "cycle " << cycle;
        context.tearDown();
        ASSERT_TRUE(context.stop());
    }
    EXPECT_EQ(handled, 20);
}

TEST_F(IpcThreadTest, SecondSetUpReplacesTheWorkerAndUnhandledMessagesAreDropped) {
    ServiceEnd service;
    auto socket = appSocket();
    IPCThreadContext context;
    context.start();
    context.setUp(*socket);
    QPointer<IPCSocketThreadWorker> first = context.worker();
    context.setUp(*socket);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 10000));
    ASSERT_NE(context.worker(), nullptr);

    // No handler stored: the message is taken and dropped.
    ASSERT_TRUE(service.sendUntilReceived(context, {"ping", nullptr}, 1));
    service.socket.send("pingRsp", "", nullptr);
    QTest::qWait(300);
    int handled = 0;
    context.setMessageHandler([&](IPCMessageData) { ++handled; });
    service.socket.send("pingRsp", "", nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled == 1; }, 10000));
    QTest::qWait(200);
    EXPECT_EQ(handled, 1);

    // After tear-down nothing reaches the handler.
    context.tearDown();
    service.socket.send("pingRsp", "", nullptr);
    QTest::qWait(300);
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(context.stop());
}

TEST_F(IpcThreadTest, FailedSendOnTheIpcThreadIsLogged) {
    // Nobody binds the service's address: the non-blocking send finds no peer.
    auto socket = appSocket();
    IPCThreadContext context;
    context.start();
    context.setUp(*socket);
    ASSERT_FALSE(context.send({"ping", nullptr}).failed());
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.anyLineContains("error|Problem sending IPC message: "); }, 10000));
    context.tearDown();
    EXPECT_TRUE(context.stop());
}

// A service that stopped answering: the pings of the link's set-up fail for a minute.
TEST_F(IpcThreadTest, SendsThatKeepFailingLogTheFirstFailureAndThenACount) {
    auto socket = appSocket();
    IPCThreadContext context;
    auto guard = qScopeGuard([&] {
        context.tearDown();
        context.stop();
    });
    context.start();
    context.setUp(*socket);
    for (int i = 0; i < 300; ++i) ASSERT_FALSE(context.send({"ping", nullptr}).failed());
    // Runs on the IPC thread after the queued sends.
    QMetaObject::invokeMethod(context.worker(), [] {}, Qt::BlockingQueuedConnection);

    // The service comes back: the next send that goes through ends the failures.
    ServiceEnd service;
    ASSERT_TRUE(service.sendUntilReceived(context, {"ping", nullptr}, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.anyLineContains("info|Sending IPC messages works again after "); },
                                10000));
    const std::vector<std::string> lines = log.lines();
    std::vector<std::string> problems;
    for (const std::string& line : lines)
        if (line.find("Problem sending IPC message: ") != std::string::npos) problems.push_back(line);
    ASSERT_EQ(problems.size(), 2u) << log.text();
    EXPECT_EQ(problems[0].rfind("error|Problem sending IPC message: ", 0), 0u);
    EXPECT_NE(problems[0].find("nn_send"), std::string::npos);
    EXPECT_EQ(problems[0].find("more failed sends"), std::string::npos);
    EXPECT_NE(problems[1].find(" more failed sends"), std::string::npos);

    // Failing again is news again.
    service.socket.close();
    log.clear();
    ASSERT_FALSE(context.send({"ping", nullptr}).failed());
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.anyLineContains("error|Problem sending IPC message: "); }, 10000));
}

}  // namespace
