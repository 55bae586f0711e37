/*
 * Checks how long the service loop may sleep before its next pass. The first test notes times
 * directly on a LoopDeadlines and compares the resulting wait; the fixture's tests let the
 * middleware note its own checks. Three hand-set clocks drive them: the harness clock for looks
 * and time-outs, the provider's whole seconds for the idle exit, and the wall clock for the place
 * within a second. In the fixture's tests each step builds on the clock values and sessions left
 * by the one before, so their order matters.
 */
#include "ServiceTestSupport.h"

#include "ipc/IPCAddress.h"
#include "ipc/service/LoopDeadlines.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;
using namespace std::chrono_literals;

namespace {

// The harness clock, the wall clock and passIn all count in nanoseconds.
constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kMillisecond = 1'000'000;

TEST(LoopDeadlinesTest, TheWaitIsTheEarliestNotedTimeWithinItsBounds) {
    // Exits are noted in whole provider seconds, so their wait depends on how far the wall clock
    // is into the current second, with 20 ms on top. At 250 ms, exitIn(1) gives 750 + 20 = 770 ms;
    // at 999 ms, exitIn(11) gives 1 + 10000 + 20 = 10021 ms.
    const struct {
        const char* what;
        std::int64_t intoSecondMs;
        std::function<void(LoopDeadlines&)> note;
        std::chrono::milliseconds wait;
    } cases[] = {
        {"nothing noted", 0, [](LoopDeadlines&) {}, kLongestPassWait},
        {"a pass in 2 s", 0, [](LoopDeadlines& d) { d.passIn(2 * kSecond); }, 2000ms},
        {"a part of a millisecond is waited in full", 0, [](LoopDeadlines& d) { d.passIn(kMillisecond + 1); }, 2ms},
        {"a time past is due at once", 0, [](LoopDeadlines& d) { d.passIn(-5 * kSecond); }, 0ms},
        {"no longer than the longest wait", 0, [](LoopDeadlines& d) { d.passIn(600 * kSecond); }, kLongestPassWait},
        {"the earliest of several", 0,
         [](LoopDeadlines& d) {
             // The shortest time is noted in the middle, so neither the first nor the last note
             // can win by its position.
             d.passIn(3 * kSecond);
             d.passWithin(kBusyPassWait);
             d.passIn(2 * kSecond);
         },
         kBusyPassWait},
        {"the exit just after the next second starts", 250, [](LoopDeadlines& d) { d.exitIn(1); }, 770ms},
        {"the exit late in the second", 990, [](LoopDeadlines& d) { d.exitIn(1); }, 30ms},
        {"the exit 11 provider seconds on", 999, [](LoopDeadlines& d) { d.exitIn(11); }, 10021ms},
        {"an exit far off", 500, [](LoopDeadlines& d) { d.exitIn(3600); }, kLongestPassWait},
        {"an exit already due holds nothing ahead", 500, [](LoopDeadlines& d) { d.exitIn(0); }, kLongestPassWait},
        {"an exit and an earlier pass", 0,
         [](LoopDeadlines& d) {
             d.exitIn(5);
             d.passIn(1500 * kMillisecond);
         },
         1500ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeWallClock wall;
        // The extra 123 ns put the clock off a whole millisecond, so the exit cases also need
        // rounding up: 749.999877 ms + 20 ms must still give 770 ms.
        wall.value += c.intoSecondMs * kMillisecond + 123;
        LoopDeadlines deadlines(wall);
        c.note(deadlines);
        EXPECT_EQ(deadlines.wait(), c.wait);
    }
}

// What the IPC host notes, on its clocks set by the test.
class HostDeadlinesTest : public ::testing::Test {
protected:
    void SetUp() override { h.clock.value = 900'000 * kSecond; }

    // Uses a new LoopDeadlines for each call, so no time noted for an earlier step can shorten a
    // later wait. A timeout of 0 minutes turns the desktop app's responsiveness test off.
    std::chrono::milliseconds wait(int timeoutMinutes) {
        LoopDeadlines deadlines(wall);
        h.middleware->noteNextChecks(deadlines, timeoutMinutes);
        return deadlines.wait();
    }

    FakeWallClock wall;
    ServiceHarness h;
};

TEST_F(HostDeadlinesTest, SessionsArePeerCountedAndTheDesktopAppTimedOut) {
    // While no desktop app is connected its endpoint is looked at: at once, then ever further apart.
    EXPECT_EQ(wait(2), 0ms) << "the endpoint's first look";
    EXPECT_FALSE(h.middleware->pumpMessages().failed());
    EXPECT_EQ(wait(2), 250ms) << "nobody there";
    h.clock.advanceSeconds(10);
    EXPECT_FALSE(h.middleware->pumpMessages().failed());
    EXPECT_EQ(wait(2), 2000ms) << "nobody there for a while";

    ASSERT_TRUE(h.connect(clientData("ipc://TestProductDeadline", kProductClientType))->connectionSuccesful);
    EXPECT_EQ(wait(0), 0ms) << "a new session's peers are counted at the next pass";
    EXPECT_FALSE(h.middleware->pumpMessages().failed());
    EXPECT_EQ(wait(0), 2000ms);
    // Leaves 500 ms and 1 ns of the 2 s interval, which must become 501 ms. Rounding down would
    // wake the loop before the check is due.
    h.clock.value += 1500 * kMillisecond - 1;
    EXPECT_EQ(wait(2), 501ms) << "rounded up: never a pass before its time";
    // No peer has opened the session's address in the 3.5 s, less 1 ns, since it was created, so
    // this pass ends the session.
    h.clock.advanceSeconds(2);
    EXPECT_FALSE(h.middleware->pumpMessages().failed());
    EXPECT_EQ(h.middleware->productSessionCount(), 0u) << "no peer for the grace time";

    ScriptedPeer app("ipc://TestQorvane", IPCEndpointType::PairConnect, guiServiceAddress());
    app.send("connect", {{"protocolVersion", 1}, {"minProtocolVersion", 1}});
    // The connect message arrives in its own time, hence several passes. The harness clock stands
    // still meanwhile, so none of the app's two minutes are used up.
    for (int pass = 0; pass < 5 && !h.engine.state.isGuiConnected; ++pass) h.pass();
    ASSERT_TRUE(h.engine.state.isGuiConnected);
    // 119.25 s of the 120 s are gone, which leaves 750 ms.
    h.clock.value += 119 * kSecond + 250 * kMillisecond;
    EXPECT_EQ(wait(2), 750ms) << "the desktop app's time-out";
    EXPECT_EQ(wait(0), kLongestPassWait) << "no responsiveness test";
}

TEST_F(HostDeadlinesTest, TheIdleExitIsAwaitedOnTheProvidersSeconds) {
    // The desktop-app endpoint's looks at their longest interval, 2 s.
    EXPECT_FALSE(h.middleware->pumpMessages().failed());
    h.clock.advanceSeconds(10);
    EXPECT_FALSE(h.middleware->pumpMessages().failed());
    h.middleware->armIdleExit();
    EXPECT_EQ(wait(2), 2000ms) << "no peer has connected yet: no exit ahead";

    ASSERT_TRUE(h.connect(clientData("ipc://TestProductExit", kProductClientType))->connectionSuccesful);
    h.middleware->disconnectClient({"ipc://TestProductExit", kProductClientType});
    ASSERT_EQ(h.middleware->exitDeadline(), h.timestamps.value + 10);
    // Has no effect on the next wait, since the exit is still over ten seconds off, but it sets up
    // the 770 ms expected after that.
    wall.value += 250 * kMillisecond;
    EXPECT_EQ(wait(2), 2000ms) << "the exit lies beyond the next look";
    // The provider's second now equals the deadline, which is not yet due: the exit needs a second
    // greater than it. One second remains, so the wait is 750 + 20 ms, as in the table above.
    h.timestamps.value += 10;
    EXPECT_EQ(wait(2), 770ms) << "once the provider's second is past the deadline";
    EXPECT_FALSE(h.middleware->isExitDue());
    h.timestamps.value += 1;
    EXPECT_TRUE(h.middleware->isExitDue());
    EXPECT_EQ(wait(2), 2000ms) << "due: the loop's other conditions decide";

    h.middleware->exitNow();
    EXPECT_EQ(wait(2), 2000ms);
}

}  // namespace
