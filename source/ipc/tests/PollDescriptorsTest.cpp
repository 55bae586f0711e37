/*
 * Exercises waitForReadable and the non-blocking receive calls of IPCSocket that such a wait leads
 * to. The first three tests use plain pipes, a signal and a high descriptor number; the last two
 * join a bound and a connected Pair socket inside one process. Where something should arrive, the
 * time-out is 20 s, and the pipe tests also demand an end within 10 s, so a wait that only ends by
 * its time-out fails the test instead of just making it slow.
 */
#include "ipc/IPCSocket.h"
#include "ipc/NanoMsgErrorCategory.h"
#include "ipc/PollDescriptors.h"

#include "SocketTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace Brannor::Velk {
namespace {

using namespace std::chrono_literals;
using Testing::RecordingHandler;
using Testing::TempEnvironment;
using Testing::timed;

// The zero time-out makes poll report the present state without blocking. revents is looked at as
// well, since poll also returns 1 for a mere hang-up or error.
bool isReadable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

// fds[0] is the read end and fds[1] the write end. Nobody in these tests reads from a pipe, so
// once written to it stays readable until the destructor closes it.
struct Pipe {
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe() {
        close(fds[0]);
        close(fds[1]);
    }
    void write() { ASSERT_EQ(::write(fds[1], "x", 1), 1); }
    int fds[2] = {-1, -1};
};

TEST(WaitForReadable, ReturnsWhenAnyDescriptorIsReadableAndSkipsNegativeOnes) {
    Pipe quiet;
    Pipe busy;
    std::thread writer([&] {
        std::this_thread::sleep_for(50ms);
        busy.write();
    });
    ErrorCode result;
    // The -1 stands first, so the busy pipe is reached only when negative entries are passed over.
    // The byte comes after about 50 ms and must end the wait long before the 20 s are up.
    const auto waited = timed([&] { result = waitForReadable({-1, quiet.fds[0], busy.fds[0]}, 20000); });
    writer.join();
    EXPECT_FALSE(result.failed());
    EXPECT_LT(waited, 10s);
    EXPECT_TRUE(isReadable(busy.fds[0]));

    // Nothing readable, and an empty set: the whole time-out passes.
    EXPECT_GE(timed([&] { EXPECT_FALSE(waitForReadable({quiet.fds[0]}, 100).failed()); }), 100ms);
    // With no descriptor there is nothing that could end the wait early, so the call has to act as
    // a sleep of 100 ms.
    EXPECT_GE(timed([&] { EXPECT_FALSE(waitForReadable({}, 100).failed()); }), 100ms);
}

void ignoreSignal(int) {}

TEST(WaitForReadable, SignalDoesNotCutTheWaitShort) {
    struct sigaction action {};
    action.sa_handler = ignoreSignal;  // no SA_RESTART: poll itself fails with EINTR
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    Pipe quiet;
    // Taken on the test's thread, which is the one that will sit in poll. Inside the lambda
    // pthread_self would name the signalling thread, and the wait would not be interrupted.
    const pthread_t waiter = pthread_self();
    std::thread signaller([waiter] {
        std::this_thread::sleep_for(50ms);
        pthread_kill(waiter, SIGUSR1);
    });
    ErrorCode result;
    // The signal lands about 50 ms into the 400 ms. A wait that gave up on EINTR would return
    // there and miss the lower bound, so the remaining time has to be waited out.
    const auto waited = timed([&] { result = waitForReadable({quiet.fds[0]}, 400); });
    signaller.join();
    // Restored only after the join: the default action of SIGUSR1 ends the process, so no signal
    // may still be on its way.
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_FALSE(result.failed());
    EXPECT_GE(waited, 400ms);
}

// An fd_set for select holds descriptors 0 to 1023. Number 1500 lies beyond that, so this passes
// only with a wait that has no such bound.
TEST(WaitForReadable, DescriptorsAbove1023Work) {
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max < 2000) GTEST_SKIP() << "hard open-file limit below 2000";
    const rlimit saved = limit;
    // The soft limit is raised to 2000 if it is lower and left alone otherwise: 1024 becomes 2000,
    // 4096 stays. dup2 to 1500 would fail under a soft limit of 1024.
    limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, 2000);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);

    Pipe pipe;
    const int high = dup2(pipe.fds[0], 1500);
    ASSERT_EQ(high, 1500);
    pipe.write();
    EXPECT_LT(timed([&] { EXPECT_FALSE(waitForReadable({high}, 20000).failed()); }), 10s);
    // The duplicate is a descriptor of its own, which the destructor of Pipe does not know about.
    close(high);
    setrlimit(RLIMIT_NOFILE, &saved);
}

TEST(ReceiveDescriptor, PollsReadableWhileAMessageWaitsAndReceiveNowTakesIt) {
    TempEnvironment env;
    RecordingHandler handler;
    IPCSocket bound(&handler, "ipc://poll-bound", IPCEndpointType::PairBind, 0);
    IPCSocket peer(nullptr, "ipc://poll-peer", IPCEndpointType::PairConnect, 0);
    EXPECT_EQ(bound.receiveDescriptor(), -1);
    ASSERT_FALSE(bound.open().failed());
    ASSERT_FALSE(peer.open().failed());
    ASSERT_FALSE(peer.connect(bound.address()).failed());
    const int fd = bound.receiveDescriptor();
    ASSERT_GE(fd, 0);

    // Nothing there: no wait at all, in spite of the 100 ms receive time-out.
    EXPECT_FALSE(isReadable(fd));
    EXPECT_LT(timed([&] { EXPECT_FALSE(bound.receiveNow().failed()); }), 50ms);
    EXPECT_TRUE(handler.messages.empty());

    ASSERT_FALSE(peer.send("one", "", nullptr).failed());
    ASSERT_FALSE(peer.send("two", "", nullptr).failed());
    ASSERT_FALSE(waitForReadable({fd}, 20000).failed());
    ASSERT_TRUE(isReadable(fd));
    ASSERT_FALSE(bound.receiveNow().failed());
    ASSERT_EQ(handler.messages.size(), 1u) << "a Pair socket takes one message per call";
    EXPECT_EQ(handler.messages[0].messageType, "one");
    ASSERT_FALSE(waitForReadable({fd}, 20000).failed());
    EXPECT_TRUE(isReadable(fd)) << "level-triggered: the second message still waits";
    ASSERT_FALSE(bound.receiveNow().failed());
    ASSERT_EQ(handler.messages.size(), 2u);
    EXPECT_FALSE(isReadable(fd));

    bound.close();
    EXPECT_EQ(bound.receiveDescriptor(), -1);
}

TEST(ReceiveDescriptor, ReceiveWaitingTakesABurstUpToItsBoundAndStopsAtAFailedHandler) {
    TempEnvironment env;
    RecordingHandler handler;
    IPCSocket bound(&handler, "ipc://poll-bound", IPCEndpointType::PairBind, 0);
    IPCSocket peer(nullptr, "ipc://poll-peer", IPCEndpointType::PairConnect, 0);
    ASSERT_FALSE(bound.open().failed());
    ASSERT_FALSE(peer.open().failed());
    ASSERT_FALSE(peer.connect(bound.address()).failed());
    // With at most 8 messages a call, 40 need five calls or more. The loop gives up after 400
    // calls, so a receive that makes no progress cannot hang the test.
    constexpr std::size_t kBurst = 40;
    for (std::size_t i = 0; i < kBurst; ++i) ASSERT_FALSE(peer.send("m" + std::to_string(i), "", nullptr).failed());

    std::size_t calls = 0;
    bool tookSeveral = false;
    while (handler.messages.size() < kBurst && calls < 10 * kBurst) {
        ASSERT_FALSE(waitForReadable({bound.receiveDescriptor()}, 20000).failed());
        const std::size_t before = handler.messages.size();
        ASSERT_FALSE(bound.receiveWaiting(8).failed());
        ++calls;
        EXPECT_LE(handler.messages.size() - before, 8u);
        // Taking one message per call would satisfy the bound of 8 and the order check too, so at
        // least one call must be seen to take several.
        tookSeveral = tookSeveral || handler.messages.size() - before > 1;
    }
    ASSERT_EQ(handler.messages.size(), kBurst);
    EXPECT_TRUE(tookSeveral);
    for (std::size_t i = 0; i < kBurst; ++i) EXPECT_EQ(handler.messages[i].messageType, "m" + std::to_string(i));

    // A failing handler ends the call: what follows stays for the next one. Many pairs, as the
    // second message has not always arrived when the failing call runs.
    for (int pair = 0; pair < 20; ++pair) {
        SCOPED_TRACE(pair);
        handler.result = makeNanoMsgError(EPROTO);
        ASSERT_FALSE(peer.send("bad", "", nullptr).failed());
        ASSERT_FALSE(peer.send("after", "", nullptr).failed());
        ASSERT_FALSE(waitForReadable({bound.receiveDescriptor()}, 20000).failed());
        const std::size_t before = handler.messages.size();
        EXPECT_TRUE(bound.receiveWaiting(8).failed());
        // RecordingHandler stores a message before it returns its result, so the refused "bad" is
        // counted and "after" must not be.
        ASSERT_EQ(handler.messages.size(), before + 1) << "the failing call went on";
        EXPECT_EQ(handler.messages.back().messageType, "bad");
        handler.result = {};
        // With the handler answering success again, "after" may still be under way. Up to 100
        // rounds of 200 ms give it about 20 s.
        for (int round = 0; round < 100 && handler.messages.back().messageType != "after"; ++round) {
            waitForReadable({bound.receiveDescriptor()}, 200);
            bound.receiveWaiting(8);
        }
        ASSERT_EQ(handler.messages.back().messageType, "after");
    }
}

}  // namespace
}  // namespace Brannor::Velk
