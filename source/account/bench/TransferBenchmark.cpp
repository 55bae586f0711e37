// Time and memory of large answers through the transfer, against the stand-in on loopback: a
// content document of 30 MiB as text and as bytes. The counter "peakRssPerBodyByte" is the growth of
// the process's peak resident size divided by the body size (1 would be one copy of the body).
#include "StandinProcess.h"
#include "account/LibCurlTransfer.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>
#include <stdexcept>
#include <string>

using namespace Brannor::Velk;

namespace {

constexpr std::size_t kBodyBytes = 30u * 1024u * 1024u;

long peakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

Testing::StandinProcess& standin() {
    static const std::unique_ptr<Testing::StandinProcess> process = [] {
        std::string error;
        auto started = Testing::StandinProcess::start(error);
        if (!started) throw std::runtime_error(error);
        started->exportHostOverrides();
        started->addFault({.path = "/content.json", .status = 200, .body = std::string(1024, 'c'), .bodyRepeat = kBodyBytes / 1024});
        return started;
    }();
    return *process;
}

template <typename Get>
void measure(benchmark::State& state, Get get) {
    const std::string url = standin().baseUrl() + "/content.json";
    LibCurlTransfer transfer;
    if (transfer.initialiseTransfer("Hollin").failed()) throw std::runtime_error("initialiseTransfer");
    const long before = peakRssKiB();
    std::size_t received = 0;
    for (auto _ : state) received = get(transfer, url);
    if (received != kBodyBytes) state.SkipWithError("short body");
    state.counters["peakRssPerBodyByte"] = static_cast<double>(peakRssKiB() - before) * 1024.0 / kBodyBytes;
}

void ContentGetAsText(benchmark::State& state) {
    measure(state, [](LibCurlTransfer& transfer, const std::string& url) {
        return transfer.requestHttpGetAsync(url, {}, {}, HttpRequestKind::Content).get().body.size();
    });
}

void ContentGetAsBytes(benchmark::State& state) {
    measure(state, [](LibCurlTransfer& transfer, const std::string& url) {
        return transfer.requestHttpGetBinaryAsync(url, HttpRequestKind::Content).get().body.size();
    });
}

}  // namespace

// Each in a fresh process gives its own peak: run with --benchmark_filter.
BENCHMARK(ContentGetAsBytes)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(ContentGetAsText)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
