/*
 * Checks what happens to messages the socket cannot take at once. OutboundQueue is tested alone
 * with made-up times; the fixture then joins a sender that holds unsent messages to a reader that
 * takes them only when told. Each send either reaches the socket or joins the queue, and flush
 * moves the queue on, so a test that wants delivery must keep flushing while it reads. Two bounds
 * limit the queue, its bytes and the time since the peer last took something, and passing either
 * makes calls fail with ENOBUFS.
 */
#include "ipc/IPCSocket.h"
#include "ipc/NanoMsgErrorCategory.h"
#include "ipc/OutboundQueue.h"
#include "ipc/PollDescriptors.h"

#include "SocketTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace Brannor::Velk {
namespace {

using namespace std::chrono_literals;
using Testing::RecordingHandler;
using Testing::TempEnvironment;

TEST(OutboundQueueTest, KeepsOrderAndCountsAndIsPastItsBoundsOnlyBeyondThem) {
    const auto t0 = OutboundQueue::Clock::now();
    // The bounds are 10 bytes and 100 ms. The two messages below fill the first exactly with 4 + 6
    // bytes. The age runs from the push into the empty queue, so it ends at t0 + 100 ms and not 5
    // ms later for the second message.
    OutboundQueue queue(OutboundBounds{10, 100ms});
    EXPECT_FALSE(queue.isPastBound(t0 + 1h));  // empty: nothing to be late with
    EXPECT_EQ(queue.expiry(), std::nullopt);
    queue.push("abcd", t0);
    queue.push("efghij", t0 + 5ms);
    EXPECT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue.bytes(), 10u);
    EXPECT_FALSE(queue.isPastBound(t0 + 100ms));  // exactly at both bounds
    EXPECT_TRUE(queue.isPastBound(t0 + 101ms));
    EXPECT_EQ(queue.expiry(), t0 + 100ms);
    EXPECT_EQ(queue.front(), "abcd");
    // A take starts the age again, though what is left has waited longer.
    queue.pop(t0 + 90ms);
    EXPECT_EQ(queue.front(), "efghij");
    EXPECT_EQ(queue.waitingSince(), t0 + 90ms);
    EXPECT_EQ(queue.expiry(), t0 + 190ms);
    EXPECT_FALSE(queue.isPastBound(t0 + 150ms));
    queue.push("x", t0 + 150ms);
    // Taking "abcd" left 6 bytes and "x" makes 7; the age since the take is 60 ms, so both bounds
    // are kept.
    EXPECT_TRUE(queue.isPastBound(t0 + 150ms) == false && queue.bytes() == 7u);
    EXPECT_EQ(queue.expiry(), t0 + 190ms);  // a new message is no take
    // 7 + 4 = 11 bytes pass the byte bound, although the age would last until t0 + 190 ms.
    queue.push("yyyy", t0 + 151ms);
    EXPECT_TRUE(queue.isPastBound(t0 + 151ms));  // 11 bytes
    const OutboundQueue::Dropped dropped = queue.clear();
    EXPECT_EQ(dropped.messages, 3u);
    EXPECT_EQ(dropped.bytes, 11u);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.bytes(), 0u);
}

class HeldMessagesTest : public ::testing::Test {
protected:
    // A service-side endpoint that holds what it cannot send, and a client that reads only when told.
    void SetUp() override {
        sender.holdUnsentMessages(bounds);
        ASSERT_FALSE(sender.open().failed());
        ASSERT_FALSE(reader.open().failed());
        ASSERT_FALSE(reader.connect(sender.address()).failed());
        // The connection may be counted only some time after connect returns, so this polls for
        // about a second. Without a peer the later tests would measure something else.
        for (int i = 0; i < 500 && sender.currentConnections() < 1; ++i) std::this_thread::sleep_for(2ms);
        ASSERT_EQ(sender.currentConnections(), 1);
    }
    // Flushes whenever the socket can take more and reads until n messages have arrived.
    void readAll(std::size_t n) {
        // idle counts rounds in a row that brought nothing and goes back to 0 with each arrival,
        // so a slow transfer may go on but a stalled one ends after 200 rounds. Callers have to
        // check the number received, since giving up is not a failure here.
        for (int idle = 0; received.messages.size() < n && idle < 200;) {
            const std::size_t before = received.messages.size();
            if (sender.hasUnsent()) {
                // nanomsg makes the send descriptor readable when the socket can send, so one wait
                // for readability covers both directions.
                waitForReadable({sender.sendDescriptor(), reader.receiveDescriptor()}, 50);
                ASSERT_FALSE(sender.flush().failed());
            }
            ASSERT_FALSE(reader.receiveNow().failed());
            idle = received.messages.size() == before ? idle + 1 : 0;
            if (idle) waitForReadable({reader.receiveDescriptor()}, 10);
        }
    }
    static std::string numbered(int i) { return std::to_string(i); }

    // The order of these members matters: env is built before the sockets and destroyed after
    // them, and received outlives the reader that points to it.
    TempEnvironment env;
    OutboundBounds bounds;
    RecordingHandler received;
    IPCSocket sender{nullptr, "ipc://held-messages-service", IPCEndpointType::PairBind, kNonBlockingSend};
    IPCSocket reader{&received, "ipc://held-messages-client", IPCEndpointType::PairConnect, kNonBlockingSend};
};

TEST_F(HeldMessagesTest, ABurstToAPeerThatReadsLaterArrivesWholeAndInOrder) {
    constexpr int kBurst = 5000;  // far more than the socket buffers take at once
    for (int i = 0; i < kBurst; ++i)
        ASSERT_FALSE(sender.send("result", "", {{"n", i}, {"pad", std::string(200, 'p')}}).failed()) << i;
    EXPECT_GT(sender.unsentMessages(), 0u);
    // Each held text contains 200 bytes of padding plus its envelope, so the total must be above
    // 200 per message.
    EXPECT_GT(sender.unsentBytes(), sender.unsentMessages() * 200);
    EXPECT_TRUE(sender.unsentExpiry().has_value());

    readAll(kBurst);
    ASSERT_EQ(received.messages.size(), static_cast<std::size_t>(kBurst));
    // Matching every number to its position rules out lost, doubled and reordered messages at
    // once.
    for (int i = 0; i < kBurst; ++i) ASSERT_EQ(received.messages[i].payload["n"], i);
    EXPECT_FALSE(sender.hasUnsent());
    EXPECT_EQ(sender.unsentExpiry(), std::nullopt);
}

TEST_F(HeldMessagesTest, APeerThatKeepsReadingIsNeverPastTheAgeBoundHoweverLongTheQueueTakes) {
    // A busy peer: it takes five messages a round while ten come, so the backlog grows until every
    // message waits in it longer than the age bound; the peer takes some all the while.
    constexpr auto kAge = 1s;
    // All 1200 messages together come to roughly 2.5 MB, well below 8 MiB, so only the age bound
    // could be passed.
    sender.holdUnsentMessages(OutboundBounds{8 * 1024 * 1024, kAge});
    constexpr int kMessages = 1200;
    const std::string pad(2000, 'p');
    int sent = 0;
    std::size_t mostHeld = 0;
    const auto start = std::chrono::steady_clock::now();
    // The time limit turns a stall into a failed count below instead of an endless loop.
    while (received.messages.size() < static_cast<std::size_t>(kMessages) &&
           std::chrono::steady_clock::now() - start < 60s) {
        for (int i = 0; i < 10 && sent < kMessages; ++i, ++sent)
            ASSERT_FALSE(sender.send("result", "", {{"n", sent}, {"pad", pad}}).failed()) << sent;
        for (int taken = 0; taken < 5; ++taken) {
            waitForReadable({reader.receiveDescriptor()}, 5);
            ASSERT_FALSE(reader.receiveNow().failed());
        }
        // Each message taken here starts the age again, which is why a long backlog alone must not
        // make this fail.
        const ErrorCode flushed = sender.flush();
        ASSERT_FALSE(flushed.failed()) << flushed.toString() << " after " << received.messages.size() << " taken";
        mostHeld = std::max(mostHeld, sender.unsentMessages());
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(received.messages.size(), static_cast<std::size_t>(kMessages));
    // Sending ends after 120 rounds with about 600 messages not yet read. Some of these sit in
    // socket buffers, so 400 in the queue is enough to prove that a backlog formed.
    EXPECT_GT(mostHeld, 400u);
    for (int i = 0; i < kMessages; ++i) ASSERT_EQ(received.messages[i].payload["n"], i);
}

TEST_F(HeldMessagesTest, SendsFromManyThreadsKeepEachThreadsOrder) {
    constexpr int kThreads = 8;
    constexpr int kEach = 500;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                if (sender.send("result", "", {{"t", t}, {"n", i}}).failed()) ++failures;
                // Flushing from several threads while others send is part of the test: a flush
                // must not let a new message overtake held ones.
                if (i % 50 == 0) (void)sender.flush();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
    readAll(kThreads * kEach);
    ASSERT_EQ(received.messages.size(), static_cast<std::size_t>(kThreads * kEach));
    // Threads may interleave freely, so one expected number is kept per thread and only the order
    // within each is checked.
    std::vector<int> next(kThreads, 0);
    for (const IPCMessageData& message : received.messages) {
        const int t = message.payload["t"];
        ASSERT_EQ(message.payload["n"], next[t]) << "thread " << t;
        ++next[t];
    }
}

TEST_F(HeldMessagesTest, APeerPastTheBoundsIsRefusedUntilItsMessagesAreDropped) {
    // The age of 30 s is far off, so it is the 64 KiB that refuse a message once the socket
    // buffers are full.
    sender.holdUnsentMessages(OutboundBounds{64 * 1024, 30'000ms});
    const std::string pad(1000, 'p');
    ErrorCode refused;
    int sent = 0;
    for (; sent < 100'000 && !refused.failed(); ++sent) refused = sender.send("result", "", {{"pad", pad}});
    ASSERT_TRUE(refused.failed());
    EXPECT_EQ(refused.value, ENOBUFS);
    EXPECT_EQ(refused.category, &nanoMsgErrorCategory());
    EXPECT_LE(sender.unsentBytes(), 64u * 1024);
    EXPECT_FALSE(sender.isUnsentPastBound());  // the refused message was not taken
    const std::size_t held = sender.unsentMessages();

    const OutboundQueue::Dropped dropped = sender.dropUnsent();
    EXPECT_EQ(dropped.messages, held);
    EXPECT_FALSE(sender.hasUnsent());
    // Dropping empties the queue, so the same socket accepts messages again without being
    // reopened.
    EXPECT_FALSE(sender.send("after", "", nullptr).failed());
}

TEST_F(HeldMessagesTest, APeerThatTakesNothingForTheAgeBoundMakesFlushAndSendFail) {
    sender.holdUnsentMessages(OutboundBounds{8 * 1024 * 1024, 50ms});
    while (!sender.hasUnsent()) ASSERT_FALSE(sender.send("result", "", {{"pad", std::string(1000, 'p')}}).failed());
    EXPECT_FALSE(sender.flush().failed());
    // Read after the flush, because a message taken by it would have moved the expiry.
    const auto expiry = *sender.unsentExpiry();
    // The bound is passed only beyond the expiry, hence the extra 5 ms.
    std::this_thread::sleep_until(expiry + 5ms);  // the age itself is the condition
    EXPECT_TRUE(sender.isUnsentPastBound());
    EXPECT_EQ(sender.flush().value, ENOBUFS);
    EXPECT_EQ(sender.send("late", "", nullptr).value, ENOBUFS);
}

TEST_F(HeldMessagesTest, WithoutHoldingANonBlockingSendTheSocketCannotTakeFails) {
    // A socket of its own, because the fixture's sender was told to hold messages in SetUp.
    IPCSocket plain{nullptr, "ipc://held-messages-plain", IPCEndpointType::PairBind, kNonBlockingSend};
    ASSERT_FALSE(plain.open().failed());
    EXPECT_TRUE(plain.send("ping", "", nullptr).failed());  // no peer: nanomsg takes nothing
    EXPECT_FALSE(plain.hasUnsent());
    EXPECT_FALSE(plain.flush().failed());
}

}  // namespace
}  // namespace Brannor::Velk
