// The cost of the service's IPC pump: one idle pass with several product clients connected, and
// the round trip of a product's "ping" while the service runs its loop.
#include "ServiceTestSupport.h"

#include "ipc/IPCAddress.h"
#include "ipc/PollDescriptors.h"
#include "ipc/SleepForMilliseconds.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;

namespace {

std::string productAddress(int index) { return "ipc://BenchProduct" + std::to_string(index); }

void connectProducts(ServiceHarness& service, int count) {
    for (int i = 0; i < count; ++i) {
        auto response = service.connect(clientData(productAddress(i), kProductClientType, "Bench" + std::to_string(i)));
        if (!response || !response->connectionSuccesful) throw std::runtime_error("connect failed");
    }
}

void BM_IdlePumpPass(benchmark::State& state) {
    ServiceHarness service;
    connectProducts(service, static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(service.middleware->pumpMessages());
}
BENCHMARK(BM_IdlePumpPass)->Arg(0)->Arg(10)->Arg(50)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_PingToPingRsp(benchmark::State& state) {
    ServiceHarness service;
    connectProducts(service, static_cast<int>(state.range(0)));
    ScriptedPeer& product = service.requester(productAddress(0));

    // The service's main loop: a wait on every socket (100 ms at most), one pump and a 10 ms pause
    // per pass.
    std::atomic<bool> stop{false};
    std::thread loop([&] {
        while (!stop) {
            std::vector<int> fds;
            service.middleware->appendReceiveDescriptors(fds);
            waitForReadable(fds, 100);
            service.middleware->pumpMessages();
            sleepForMilliseconds(10);
        }
    });
    int round = 0;
    for (auto _ : state) {
        // Pings come at any point of a pass, not right behind the previous answer (which would
        // find the request socket still draining).
        state.PauseTiming();
        sleepForMilliseconds(150 + (round++ * 53) % 311);
        state.ResumeTiming();
        product.send("ping", nullptr, serviceAddress());
        if (!product.next(std::chrono::seconds(20))) state.SkipWithError("no pingRsp");
    }
    stop = true;
    loop.join();
}
BENCHMARK(BM_PingToPingRsp)->Arg(1)->Arg(50)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
