#include "ModuleScanner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace Brannor::Velk {
namespace {

using namespace std::chrono_literals;

// A counter whose first count waits until released and reports firstCount; every later count
// reports laterCount at once.
struct GatedCounter;
// Opens the gate on the way out, before the scanner declared earlier waits for its counts.
struct OpenOnExit {
    GatedCounter& counts;
    ~OpenOnExit();
};

struct GatedCounter {
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> calls{0};
    std::uint64_t firstCount = 0;
    std::uint64_t laterCount = 3;

    ModuleScanner::Counter counter() {
        return [this](const std::string&) -> std::uint64_t {
            if (calls++ == 0) {
                gate.wait();
                return firstCount;
            }
            return laterCount;
        };
    }
    void open() {
        if (!opened.exchange(true)) release.set_value();
    }
    std::atomic<bool> opened{false};
    // Until the counts have begun that many times.
    bool waitForCalls(int count) const {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (calls.load() < count)
            if (std::chrono::steady_clock::now() > end) return false;
            else std::this_thread::sleep_for(1ms);
        return true;
    }
};

OpenOnExit::~OpenOnExit() { counts.open(); }

TEST(ModuleScannerTest, CountOfAnEarlierRequestIsNeverTakenForTheNewOne) {
    struct Case {
        const char* what;
        const char* newModule;
        bool dropped;  // the engine drops the running count when a request is replaced or cancelled
    };
    for (const Case& c : {Case{"other module, replaced", "new.so", true},
                          Case{"same module, replaced", "old.so", true},
                          Case{"other module, not told", "new.so", false}}) {
        SCOPED_TRACE(c.what);
        GatedCounter counts;
        {
            ModuleScanner scanner(counts.counter());
            OpenOnExit opener{counts};
            EXPECT_EQ(scanner.poll("old.so", 0ms), std::nullopt);
            ASSERT_TRUE(counts.waitForCalls(1));
            if (c.dropped) scanner.drop();
            // The earlier count ends now; a scanner that kept it would report its 0.
            counts.open();
            EXPECT_EQ(scanner.poll(c.newModule, 10s), 3u);
            EXPECT_EQ(counts.calls.load(), 2);
        }
    }
}

TEST(ModuleScannerTest, CountIsWaitedForAgainThenTakenOnceAndTheNextPollCountsAnew) {
    GatedCounter counts;
    counts.firstCount = 1;
    ModuleScanner scanner(counts.counter());
    OpenOnExit opener{counts};
    EXPECT_EQ(scanner.poll("module.so", 0ms), std::nullopt);
    ASSERT_TRUE(counts.waitForCalls(1));
    EXPECT_EQ(scanner.poll("module.so", 0ms), std::nullopt);
    EXPECT_EQ(counts.calls.load(), 1) << "a waiting poll starts no second count";
    counts.open();
    EXPECT_EQ(scanner.poll("module.so", 10s), 1u);
    EXPECT_FALSE(scanner.isRunning());
    EXPECT_EQ(scanner.poll("module.so", 10s), 3u);
    EXPECT_EQ(counts.calls.load(), 2);
}

TEST(ModuleScannerTest, RealCountFindsThisTestProgramAndNothingForAnEmptyModule) {
    ModuleScanner scanner;
    EXPECT_EQ(scanner.poll("", 10s), 0u);
    EXPECT_GE(scanner.poll("/velkservice_shutdown_tests", 10s).value_or(0), 1u);
}

}  // namespace
}  // namespace Brannor::Velk
