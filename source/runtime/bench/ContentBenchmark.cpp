// Content downloads through the real transfer against the stand-in:
//   BM_CachedContentRequest: a second request for unchanged content, every image cached (counter
//     imageGets must stay 0);
//   BM_UncachedImages/N: a document naming N new images, the stand-in holding each image 200 ms.

#include "ProductRequests.h"
#include "StandinProcess.h"
#include "TempEnvironment.h"
#include "account/LibCurlTransfer.h"
#include "account/ServerEnvironment.h"
#include "account/ServerHostSettings.h"
#include "foundation/IPlatformSupport.h"
#include "foundation/MainLoopWakeup.h"
#include "foundation/storage/InMemorySecureStorage.h"
#include "foundation/storage/StorageImpl.h"
#include "runtime/RuntimeService.h"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace {

using namespace Brannor::Velk;
using namespace BrannorRuntime;

// Counts the answers so that Bench::download can tell when its own has come; the version callback
// only fulfils the interface.
class Client final : public IRuntimeServiceClient {
public:
    ErrorCode onAtrionContentDownloadResult(const AtrionContentDownloadResult& result) override {
        ++answers;
        lastSuccess = result.success;
        return {};
    }
    ErrorCode onVersionCheckResult(const VersionCheckResult&) override { return {}; }
    int answers = 0;
    bool lastSuccess = false;
};

// One private home, stand-in, transfer, storage and service for a benchmark run.
struct Bench {
    Bench() {
        spdlog::set_level(spdlog::level::off);
        std::string error;
        standin = Testing::StandinProcess::start(error);
        if (!standin) throw std::runtime_error(error);
        home.setVariable(kDiscoveryTemplateVariable, standin->discoveryTemplate());
        home.setVariable(kProbeHostVariable, standin->probeHost());
        home.setVariable(kExtraCaFileVariable, Testing::StandinProcess::caFile());
        transfer.emplace();
        transfer->initialiseTransfer("Hollin");
        storage.emplace(clock, "Qorvane", "", std::make_unique<InMemorySecureStorage>());
        storage->init(Development);
        service = std::make_unique<RuntimeService>(
            RuntimeServiceDependencies{*transfer, *storage, environment, clock, getPlatformSupport(), refresher, wakeup});
        RuntimeClientSession session;
        session.client = client;
        session.senderID = "ipc://bench";
        service->connect(session);
    }
    ~Bench() {
        // The service refers to the transfer, so it has to be gone before the transfer is cleaned
        // up.
        service.reset();
        transfer->cleanupTransfer();
    }

    AtrionContentRequest request(const std::string& language) {
        AtrionContentRequest r = Testing::contentRequest(++requestID, language, "ipc://bench");
        r.value = "bench";
        return r;
    }
    // Sends one request and drives the service on this thread until the answer count moves. The
    // count is read before sending, so an answer given inside downloadAtrionContent is noticed
    // too. There is no time limit: without an answer the loop does not end. The sleep makes the
    // measured time coarse by about a millisecond.
    bool download(const std::string& language) {
        const int before = client->answers;
        service->downloadAtrionContent(request(language));
        while (client->answers == before) {
            service->processResults();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return client->lastSuccess;
    }
    std::size_t imageGets() const {
        std::size_t count = 0;
        // rfind with position 0 matches only at the start of the path, so this is a prefix test.
        for (const auto& r : standin->requests()) count += r.path.rfind("/assets/", 0) == 0 ? 1 : 0;
        return count;
    }

    Testing::TempEnvironment home;
    SystemClockTimestampProvider clock;
    CallbackTokenRefresher refresher{nullptr, nullptr};
    MainLoopWakeup wakeup;
    ServerEnvironment environment{Development};
    std::unique_ptr<Testing::StandinProcess> standin;
    // Optional, because it must not be built before the constructor has set the environment
    // variables.
    std::optional<LibCurlTransfer> transfer;
    std::optional<StorageImpl> storage;
    std::shared_ptr<Client> client = std::make_shared<Client>();
    std::unique_ptr<RuntimeService> service;
    int requestID = 0;
};

void BM_CachedContentRequest(benchmark::State& state) {
    Bench bench;
    if (!bench.download("en")) state.SkipWithError("first download failed");
    bench.standin->clearRequests();
    for (auto _ : state) {
        if (!bench.download("en")) state.SkipWithError("download failed");
    }
    state.counters["imageGets"] = static_cast<double>(bench.imageGets());
}
// Real time is measured because the work is mostly waiting and runs partly on other threads, which
// the CPU time of this thread would not show.
BENCHMARK(BM_CachedContentRequest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_UncachedImages(benchmark::State& state) {
    Bench bench;
    const int images = static_cast<int>(state.range(0));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        nlohmann::json document = nlohmann::json::array();
        for (int i = 0; i < images; ++i) {
            // The round is part of the name, so no image can be cached from an earlier round: the
            // first image of round 2 is r2-0.png, not r1-0.png.
            const std::string name = "r" + std::to_string(round) + "-" + std::to_string(i) + ".png";
            document.push_back({{"image", name}});
            bench.standin->addFault({.path = "/assets/" + name, .delayMs = 200});
        }
        // The path has to match the product and language that the request names. The document is
        // served once, and each round adds its own.
        bench.standin->addFault(
            {.path = "/content/acme/synth/pro/2.1/en.json", .status = 200, .body = document.dump(), .times = 1});
        // Clearing in each round means that both counters below describe the last round only, so
        // imageGets is N and not N times the iterations.
        bench.standin->clearRequests();
        state.ResumeTiming();
        if (!bench.download("en")) state.SkipWithError("download failed");
    }
    state.counters["imageGets"] = static_cast<double>(bench.imageGets());
    // How far apart the image requests of the last round reached the stand-in.
    std::int64_t first = 0, last = 0;
    for (const auto& r : bench.standin->requests()) {
        if (r.path.rfind("/assets/", 0) != 0) continue;
        // Zero means that no image has been seen yet. Arrivals at 5000, 5003 and 4998 give first
        // 4998 and last 5003, a spread of 5 ms.
        first = first == 0 ? r.timeMs : std::min(first, r.timeMs);
        last = std::max(last, r.timeMs);
    }
    state.counters["imageArrivalSpreadMs"] = static_cast<double>(last - first);
}
// With 20 images held 200 ms each, fetching one after another would take at least 4000 ms, while a
// fully parallel fetch stays near the 200 ms of the single-image run.
BENCHMARK(BM_UncachedImages)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same image requests through the transfer alone, for comparison: what the content service
// adds on top of the transfer and the stand-in.
void BM_TransferOnlyImages(benchmark::State& state) {
    Bench bench;
    const int images = static_cast<int>(state.range(0));
    const std::string base = "https://dev.localhost:" + std::to_string(bench.standin->port()) + "/assets/";
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        std::vector<std::string> names;
        for (int i = 0; i < images; ++i) {
            names.push_back("t" + std::to_string(round) + "-" + std::to_string(i) + ".png");
            bench.standin->addFault({.path = "/assets/" + names.back(), .delayMs = 200});
        }
        state.ResumeTiming();
        // All requests are started before the first get, so they can overlap. Waiting inside the
        // first loop would measure them one by one.
        std::vector<std::future<HttpGetBinaryResult>> pending;
        for (const std::string& name : names) {
            pending.push_back(bench.transfer->requestHttpGetBinaryAsync(base + name, HttpRequestKind::Content));
        }
        for (auto& future : pending) {
            if (future.get().error.failed()) state.SkipWithError("image GET failed");
        }
    }
}
BENCHMARK(BM_TransferOnlyImages)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
