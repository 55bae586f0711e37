/*
 * Sends envelopes and raw texts over real nanomsg ipc sockets and checks what arrives, which error
 * comes back, what is logged and how long a call takes. Most tests bind one side, connect a peer
 * to its address, send, and call receive() until a RecordingHandler has the message. Raw NNSocket
 * peers take over where a test needs bytes or texts that IPCSocket would not produce. The Rep
 * tests share a fixture that queues several requests before the receive under test. Lower time
 * bounds on socket waits lie slightly below the configured time-out, upper bounds far above it.
 */
#include "ipc/IPCSocket.h"
#include "ipc/NNSocket.h"
#include "ipc/NanoMsgErrorCategory.h"
#include "ipc/SleepForMilliseconds.h"

#include "foundation/VelkErrorCategory.h"

#include "LogCapture.h"
#include "SocketTestSupport.h"

#include <gtest/gtest.h>
#include <nanomsg/nn.h>

#include <cerrno>
#include <memory>

namespace Brannor::Velk {
namespace {

using namespace std::chrono_literals;
using Testing::LogCapture;
using Testing::RecordingHandler;
using Testing::TempEnvironment;
using Testing::timed;

class IPCSocketTest : public ::testing::Test {
protected:
    // A bound socket and a connected peer on a fresh address.
    void openPair(IPCSocket& bound, IPCSocket& peer) {
        // The bound side opens first, so its address exists when the peer connects. ASSERT_* needs
        // a function that returns void, which is why this helper has no result; a failure leaves
        // only the helper, not the test that called it.
        ASSERT_FALSE(bound.open().failed());
        ASSERT_FALSE(peer.open().failed());
        ASSERT_FALSE(peer.connect(bound.address()).failed());
    }
    // Receives until the handler has n messages or the limit passes.
    static void receiveUntil(IPCSocket& socket, RecordingHandler& handler, std::size_t n) {
        // An idle receive is a success after its time-out, 100 ms by default, so 50 rounds give a
        // message about five seconds to arrive. The loop itself does not fail when the messages
        // stay away; the caller has to check the size afterwards.
        for (int i = 0; i < 50 && handler.messages.size() < n; ++i) ASSERT_FALSE(socket.receive().failed());
    }
    // As a fixture member it is set up before the test body runs and torn down after the sockets
    // local to the body are gone.
    TempEnvironment env;
};

TEST(NanoMsgErrorCategoryTest, NamesAndMessages) {
    EXPECT_STREQ(nanoMsgErrorCategory().name(), "Nanomsg error");
    // rfind with start 0 can match only at index 0, so this checks the prefix and leaves the text
    // for an unknown number open.
    EXPECT_EQ(nanoMsgErrorCategory().message(-5).rfind("-5: ", 0), 0u);
    EXPECT_EQ(nanoMsgErrorCategory().message(ETIMEDOUT), std::to_string(ETIMEDOUT) + ": " + nn_strerror(ETIMEDOUT));
    // The tests below compare categories by address, so each call has to return the same object.
    EXPECT_EQ(&nanoMsgErrorCategory(), &nanoMsgErrorCategory());
    const ErrorCode error = makeNanoMsgError(EAGAIN);
    EXPECT_EQ(error.value, EAGAIN);
    EXPECT_TRUE(error.message.empty() && error.details.empty());
}

// The upper bounds are loose to allow for a busy machine, while the lower one is exact: a sleep
// may last longer than asked, but not less.
TEST(SleepTest, NonPositiveReturnsAtOnceAndPositiveWaits) {
    EXPECT_LT(timed([] { sleepForMilliseconds(0); }), 100ms);
    EXPECT_LT(timed([] { sleepForMilliseconds(-1); }), 100ms);
    EXPECT_GE(timed([] { sleepForMilliseconds(30); }), 30ms);
}

TEST_F(IPCSocketTest, EnvelopesTravelBothWaysOnPair) {
    RecordingHandler serviceSide, clientSide;
    IPCSocket service(&serviceSide, "ipc://velk.gui.service", IPCEndpointType::PairBind, 0);
    IPCSocket client(&clientSide, "ipc://client-1", IPCEndpointType::PairConnect, 0);
    openPair(service, client);

    // No destination is given: a Pair socket talks to one peer, so the connection decides who gets
    // the message.
    ASSERT_FALSE(client.send("connect", "", {{"protocolVersion", 1}, {"minProtocolVersion", 1}}).failed());
    receiveUntil(service, serviceSide, 1);
    ASSERT_EQ(serviceSide.messages.size(), 1u);
    const IPCMessageData& got = serviceSide.messages[0];
    // send() was not told the sender; the envelope carries the address the client was constructed
    // with.
    EXPECT_EQ(got.IPCSocketAddress, "ipc://client-1");
    EXPECT_EQ(got.messageType, "connect");
    EXPECT_EQ(got.payload, nlohmann::json({{"protocolVersion", 1}, {"minProtocolVersion", 1}}));

    IPCMessageData reply{"ipc://elsewhere", "ipc://client-1", "connectResponse", nlohmann::json::object()};
    ASSERT_FALSE(service.sendMessage(reply).failed());
    receiveUntil(client, clientSide, 1);
    ASSERT_EQ(clientSide.messages.size(), 1u);
    reply.payload = nullptr;  // an empty payload is not sent
    EXPECT_EQ(clientSide.messages[0], reply);
}

TEST_F(IPCSocketTest, MessagesAboveOneMebibyteArrive) {
    RecordingHandler handler;
    IPCSocket bound(&handler, "ipc://big", IPCEndpointType::PairBind, 0);
    // The peer only sends here, so it has no handler.
    IPCSocket peer(nullptr, "ipc://big-peer", IPCEndpointType::PairConnect, 0);
    openPair(bound, peer);
    // nanomsg by default refuses to receive messages above 1 MiB, so 3 MiB get through only if the
    // receiving socket has raised that limit.
    const std::string big(3 * 1024 * 1024, 'x');
    ASSERT_FALSE(peer.send("content", "", {{"value", big}}).failed());
    receiveUntil(bound, handler, 1);
    ASSERT_EQ(handler.messages.size(), 1u);
    EXPECT_EQ(handler.messages[0].payload["value"], big);
}

TEST_F(IPCSocketTest, MessageAboveTheSendLimitIsNotSent) {
    RecordingHandler handler;
    IPCSocket bound(&handler, "ipc://limited", IPCEndpointType::PairBind, 0);
    IPCSocket peer(nullptr, "ipc://limited-peer", IPCEndpointType::PairConnect, 0);
    openPair(bound, peer);
    // Builds the same text the peer will send for "12345", to put the limit exactly on the
    // boundary: this envelope and its NUL just fit, while "123456" makes it one byte too long.
    const std::string envelope = serializeIPCEnvelope(peer.address(), "", "content", {{"value", "12345"}});
    peer.setSendLimit(envelope.size() + 1);  // the text and its NUL
    const ErrorCode tooLarge = peer.send("content", "", {{"value", "123456"}});
    // The Velk category marks this as a refusal by the socket layer and not as a failure reported
    // by nanomsg.
    EXPECT_EQ(tooLarge.value, VelkIpcFailure);
    EXPECT_EQ(tooLarge.category, &velkErrorCategory());
    // A refused message must leave the socket usable, so the same peer sends again.
    ASSERT_FALSE(peer.send("content", "", {{"value", "12345"}}).failed());
    receiveUntil(bound, handler, 1);
    ASSERT_EQ(handler.messages.size(), 1u);  // only the one within the limit
    EXPECT_EQ(handler.messages[0].payload["value"], "12345");
}

TEST_F(IPCSocketTest, ReceivedTextEndsAtTheFirstNul) {
    NNSocket bound(NNSocketKind::Pair, "ipc://raw");
    NNSocket peer(NNSocketKind::Pair, "ipc://raw-peer");
    ASSERT_FALSE(bound.create().failed());
    ASSERT_FALSE(bound.bind().failed());
    ASSERT_FALSE(bound.setReceiveTimeout(2000).failed());
    ASSERT_FALSE(peer.create().failed());
    ASSERT_FALSE(peer.connect("ipc://raw").failed());
    // The bytes go out through nn_send unchanged, so each case decides whether there is a NUL.
    // Seven bytes "abc\0def" read as "abc", "xyz" without a NUL keeps its three bytes, and "\0z"
    // gives an empty text that still counts as a received message. The explicit lengths are needed
    // because a std::string built from a bare literal would stop at the NUL.
    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {{std::string("abc\0def", 7), "abc"}, {"xyz", "xyz"}, {std::string("\0z", 2), ""}};
    for (const Case& c : cases) {
        ASSERT_GE(nn_send(peer.handle(), c.bytes.data(), c.bytes.size(), 0), 0);
        std::optional<std::string> text;
        ASSERT_FALSE(bound.receive(text, 0).failed());
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, c.text);
    }
    // Nothing queued: a non-blocking receive is success without text.
    std::optional<std::string> none = "old";
    EXPECT_FALSE(bound.receive(none, NN_DONTWAIT).failed());
    // The old value has to be cleared, or a caller would take it for a new message.
    EXPECT_FALSE(none.has_value());
}

TEST_F(IPCSocketTest, IdleReceiveSucceedsAfterTheReceiveTimeout) {
    RecordingHandler handler;
    IPCSocket socket(&handler, "ipc://idle", IPCEndpointType::PairBind, 0);
    ASSERT_FALSE(socket.open().failed());
    int timeout = 0;
    ASSERT_FALSE(socket.getReceiveTimeout(timeout).failed());
    EXPECT_EQ(timeout, 100);
    // Starts as an error, so the check below passes only if receive() has replaced it.
    ErrorCode result = makeVelkCode(1);
    const auto took = timed([&] { result = socket.receive(); });
    EXPECT_FALSE(result.failed());
    EXPECT_GE(took, 95ms);
    EXPECT_LT(took, 1000ms);
    EXPECT_TRUE(handler.messages.empty());
}

TEST_F(IPCSocketTest, UnreadableTextsAreDroppedWithoutTheHandler) {
    RecordingHandler handler;
    IPCSocket bound(&handler, "ipc://drop", IPCEndpointType::PairBind, 0);
    NNSocket peer(NNSocketKind::Pair, "ipc://drop-peer");
    ASSERT_FALSE(bound.open().failed());
    // An idle receive succeeds as well, so with a short time-out a receive could return before its
    // text arrives and leave it in the queue. The longer wait lets each receive below take the
    // text sent just before it.
    ASSERT_FALSE(bound.setReceiveTimeout(2000).failed());
    ASSERT_FALSE(peer.create().failed());
    ASSERT_FALSE(peer.connect("ipc://drop").failed());
    // Keeps log lines written during the loop out of the test output; their content is not
    // checked.
    LogCapture log;
    // In order: no JSON at all, a header without messageType, a messageType that is a number, JSON
    // that is not an object, and an empty text. Each one is dropped with a successful result, so a
    // receive loop goes on after bad input.
    for (const std::string text : {"not json", R"({"header":{"IPCSocketAddress":"a","destinationID":"b"}})",
                                   R"({"header":{"IPCSocketAddress":"a","destinationID":"b","messageType":7}})",
                                   "[]", ""}) {
        ASSERT_FALSE(peer.send(text, false).failed());
        EXPECT_FALSE(bound.receive().failed()) << text;
    }
    EXPECT_TRUE(handler.messages.empty());
    // A readable envelope after them still arrives.
    ASSERT_FALSE(peer.send(R"({"header":{"IPCSocketAddress":"a","destinationID":"b","messageType":"ok"}})", false)
                     .failed());
    // A single receive has to deliver this envelope, which shows that the dropped texts were
    // consumed and did not stay in the queue.
    ASSERT_FALSE(bound.receive().failed());
    ASSERT_EQ(handler.messages.size(), 1u);
    EXPECT_EQ(handler.messages[0].messageType, "ok");
}

TEST_F(IPCSocketTest, HandlerErrorIsTheReceiveResult) {
    RecordingHandler handler;
    handler.result = makeVelkCode(VelkIpcFailure, "bad payload");
    IPCSocket bound(&handler, "ipc://fails", IPCEndpointType::PairBind, 0);
    IPCSocket peer(nullptr, "ipc://fails-peer", IPCEndpointType::PairConnect, 0);
    openPair(bound, peer);
    ASSERT_FALSE(peer.send("x", "", nullptr).failed());
    ErrorCode result;
    // Stops right after the receive that reached the handler, so result holds the value of that
    // call; the successes of idle receives before it are overwritten.
    for (int i = 0; i < 20 && handler.messages.empty(); ++i) result = bound.receive();
    EXPECT_EQ(result.value, VelkIpcFailure);
    EXPECT_EQ(result.category, &velkErrorCategory());
    EXPECT_EQ(result.message, "bad payload");
}

// Req sockets with one outstanding request each, as the product libraries use them.
class RepTest : public IPCSocketTest {
protected:
    // The index selects an entry of replies, which has three, so n must not exceed 3. The rep
    // socket has to be open already.
    void sendRequests(int n) {
        for (int i = 0; i < n; ++i) {
            auto client = std::make_unique<IPCSocket>(&replies[i], "ipc://req-" + std::to_string(i),
                                                      IPCEndpointType::Req, 0);
            ASSERT_FALSE(client->open().failed());
            ASSERT_FALSE(client->connect("ipc://velk.service").failed());
            ASSERT_FALSE(client->setReceiveTimeout(2000).failed());
            // The index travels as n and comes back in the reply, which shows that each client
            // gets the answer to its own request.
            ASSERT_FALSE(client->send("ping", "", {{"n", i}}).failed());
            clients.push_back(std::move(client));
        }
        sleepForMilliseconds(100);  // all requests queued at the Rep socket
    }
    // Declared before clients and therefore destroyed after them: each client holds a pointer to
    // its entry.
    RecordingHandler replies[3];
    // Keeps the sockets open after sendRequests() returns, since a test reads the replies later
    // through them.
    std::vector<std::unique_ptr<IPCSocket>> clients;
};

// Answers each request at once, as the service's request handlers do.
class Answering final : public IIPCSocketMessageHandler {
public:
    // Set after construction, because the socket takes the handler in its constructor and the
    // handler needs the socket to reply. It has to be set before the first message is handled.
    IPCSocket* socket = nullptr;
    std::vector<std::string> seen;
    // Left at its default it has no effect. When it holds an error, the first request gets that
    // error as its result and no reply, and later ones are answered normally.
    ErrorCode failFirst;
    ErrorCode handleMessage(const IPCMessageData& m) override {
        seen.push_back(m.IPCSocketAddress);
        if (seen.size() == 1 && failFirst.failed()) return failFirst;
        // A Rep socket replies to the request it received last, so the answer has to go out before
        // the next one is received.
        return socket->send("pingRsp", "", m.payload);
    }
};

TEST_F(RepTest, OneReceiveHandsEveryQueuedRequestThenWaits) {
    Answering answering;
    IPCSocket rep(&answering, "ipc://velk.service", IPCEndpointType::Rep, 0);
    answering.socket = &rep;
    ASSERT_FALSE(rep.open().failed());
    sendRequests(3);

    ErrorCode result;
    // All three queued requests go to the handler in this one call. It then waits for another
    // until the 100 ms receive time-out passes, and that final wait is what the lower bound of 95
    // ms measures.
    const auto took = timed([&] { result = rep.receive(); });
    EXPECT_FALSE(result.failed());
    EXPECT_EQ(answering.seen.size(), 3u);
    EXPECT_GE(took, 95ms);
    for (int i = 0; i < 3; ++i) {
        ASSERT_FALSE(clients[i]->receive().failed());
        ASSERT_EQ(replies[i].messages.size(), 1u) << i;
        EXPECT_EQ(replies[i].messages[0].messageType, "pingRsp");
        EXPECT_EQ(replies[i].messages[0].payload["n"], i);
    }
}

TEST_F(RepTest, HandlerErrorEndsTheReceiveWithoutLosingTheRest) {
    Answering answering;
    answering.failFirst = makeVelkCode(VelkIpcFailure);
    IPCSocket rep(&answering, "ipc://velk.service", IPCEndpointType::Rep, 0);
    answering.socket = &rep;
    ASSERT_FALSE(rep.open().failed());
    sendRequests(3);

    // The handler's error ends this call after one request. The next call picks up the two still
    // queued and does not repeat the failed one, so seen grows from 1 to 3.
    EXPECT_EQ(rep.receive().value, VelkIpcFailure);
    EXPECT_EQ(answering.seen.size(), 1u);
    EXPECT_FALSE(rep.receive().failed());
    EXPECT_EQ(answering.seen.size(), 3u);
}

TEST_F(IPCSocketTest, BlockingSendWithoutPeerFailsAfterTheSendTimeout) {
    IPCSocket client(nullptr, "ipc://lonely", IPCEndpointType::PairConnect, 0);
    ASSERT_FALSE(client.open().failed());
    // nanomsg connects in the background, so this succeeds with nobody listening; the absent peer
    // shows only when a message is sent.
    ASSERT_FALSE(client.connect("ipc://nobody-here").failed());
    ASSERT_FALSE(client.setSendTimeout(200).failed());
    LogCapture log;
    ErrorCode error;
    const auto took = timed([&] { error = client.send("ping", "", nullptr); });
    EXPECT_EQ(error.value, ETIMEDOUT);
    EXPECT_EQ(error.category, &nanoMsgErrorCategory());
    EXPECT_EQ(error.message, "nn_send");
    EXPECT_TRUE(error.details.empty());
    EXPECT_GE(took, 190ms);
    EXPECT_LT(took, 2000ms);
    // The blocking send logs its failure exactly once. LogCapture puts the level before the bar
    // and the text after it.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"error|NNSocket: ERROR: " + nanoMsgErrorCategory().message(ETIMEDOUT) +
                                                    " nn_send"});

    IPCSocket nonBlocking(nullptr, "ipc://lonely-2", IPCEndpointType::PairConnect, kNonBlockingSend);
    ASSERT_FALSE(nonBlocking.open().failed());
    ASSERT_FALSE(nonBlocking.connect("ipc://nobody-here").failed());
    // Drops the line of the blocking send, so the last check sees only what the non-blocking one
    // logs.
    log.clear();
    const auto quick = timed([&] { error = nonBlocking.send("ping", "", nullptr); });
    // The same absent peer gives ETIMEDOUT when the send waits and EAGAIN when it does not.
    EXPECT_EQ(error.value, EAGAIN);
    EXPECT_EQ(error.category, &nanoMsgErrorCategory());
    EXPECT_EQ(error.message, "nn_send");
    // A send that waited would take the 10 s default time-out.
    EXPECT_LT(quick, 1000ms);
    // The caller reports it: a peer that stays away must not add a line per attempt here.
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

TEST_F(IPCSocketTest, CloseIsIdempotentAndLaterCallsFail) {
    // The close pause lets sent messages reach a peer; without one there is nothing to wait for.
    IPCSocket socket(nullptr, "ipc://closing", IPCEndpointType::PairBind, 0);
    IPCSocket peer(nullptr, "ipc://closing-peer", IPCEndpointType::PairConnect, 0);
    openPair(socket, peer);
    // The connection comes up in the background, so it is polled for up to one second. Closing
    // before it is there would skip the pause that the next check measures.
    for (int i = 0; i < 100 && socket.currentConnections() < 1; ++i) sleepForMilliseconds(10);
    ASSERT_EQ(socket.currentConnections(), 1);
    EXPECT_GE(timed([&] { EXPECT_FALSE(socket.close().failed()); }), 95ms);
    // Closing again succeeds without the pause, hence a limit below the 95 ms of the first close.
    EXPECT_LT(timed([&] { EXPECT_FALSE(socket.close().failed()); }), 80ms);
    // After close the calls still return an error instead of crashing or blocking, and the message
    // names the nanomsg function that refused.
    EXPECT_EQ(socket.send("x", "", nullptr).message, "nn_send");
    EXPECT_EQ(socket.receive().message, "nn_recv");

    IPCSocket alone(nullptr, "ipc://closing-alone", IPCEndpointType::PairBind, 0);
    ASSERT_FALSE(alone.open().failed());
    EXPECT_LT(timed([&] { EXPECT_FALSE(alone.close().failed()); }), 80ms);
}

TEST_F(IPCSocketTest, MovedSocketKeepsTheHandleAndLeavesTheSourceEmpty) {
    NNSocket source(NNSocketKind::Rep, "ipc://moved");
    ASSERT_FALSE(source.create().failed());
    const int handle = source.handle();
    NNSocket target(std::move(source));
    EXPECT_EQ(target.handle(), handle);
    EXPECT_EQ(target.address(), "ipc://moved");
    EXPECT_EQ(target.kind(), NNSocketKind::Rep);
    // The source is read after the move on purpose: it must no longer name the socket that target
    // now owns, so the handle has a single owner.
    EXPECT_EQ(source.handle(), -1);
    EXPECT_TRUE(source.address().empty());
    EXPECT_EQ(source.kind(), NNSocketKind::Bus);

    // reopenPair gives a fresh Pair socket that binds.
    ASSERT_FALSE(target.reopenPair("ipc://reopened", true).failed());
    EXPECT_EQ(target.kind(), NNSocketKind::Pair);
    // Compared with -1 and not with the earlier handle, since nanomsg may hand out the same number
    // again.
    EXPECT_NE(target.handle(), -1);
    EXPECT_TRUE(std::filesystem::exists(runtimeFolderOf(env) + "/reopened"));
}

}  // namespace
}  // namespace Brannor::Velk
