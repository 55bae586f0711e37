#include "client/corlin/ForwardingSink.h"

#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace Brannor::Velk {
namespace {

// Counts how many of its calls run at once; its first call of a thread logs again from inside.
struct ConcurrencyProbe final : IClientLogCallback {
    OrbaseResult queryInterface(const OrbaseIID&, void** out) override {
        *out = nullptr;
        return kOrbaseNoInterface;
    }
    std::uint32_t addRef() override { return 1; }
    std::uint32_t release() override { return 1; }
    OrbaseResult onLogMessage(std::int64_t, const char*, std::int32_t, const char*, std::int32_t,
                              const char* text) override {
        const int now = ++inside;
        if (now > most) most = now;
        ++calls;
        if (logger && text[0] == 'o') logger->info("nested");  // a callback that logs through the library
        std::this_thread::yield();
        --inside;
        return kOrbaseOk;
    }
    std::shared_ptr<spdlog::logger> logger;
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::atomic<int> calls{0};
};

TEST(ForwardingSinkTest, CallsAreSerialisedAcrossThreadsAndMayNestOnOne) {
    auto sink = std::make_shared<ForwardingSink>();
    auto logger = std::make_shared<spdlog::logger>("forwarding-test", sink);
    ConcurrencyProbe probe;
    probe.logger = logger;
    sink->addTarget(&probe);

    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) logger->info("outer");
        });
    for (std::thread& thread : threads) thread.join();

    // A nested call runs inside its outer one on the same thread, so two at once is the most.
    EXPECT_EQ(probe.most, 2);
    EXPECT_EQ(probe.calls, 2 * kThreads * kEach);
    sink->withdrawTarget(&probe);
    sink->awaitCallsOf(&probe);
    logger->info("outer");
    EXPECT_EQ(probe.calls, 2 * kThreads * kEach);
}

}  // namespace
}  // namespace Brannor::Velk
