// A product's bursts of requests through the real libDerrin.so (loaded with dlopen, as a product
// does), the real Hollin (started by the library) and the stand-in of the online services: the
// time until every result is in, the failures, results that came twice or never, and how long the
// product's calls took. Run under scripts/with-secret-service.
#include "RealServiceHome.h"
#include "velk/Derrin.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Brannor::Velk::Testing {
namespace {

using namespace Brannor::BrannorRuntimeAccess;
using Clock = std::chrono::steady_clock;

// Keeps fractions: 1500 microseconds give 1.5.
double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The IOrbase part of an object of the product's that the library only calls.
template <typename Interface> class Plain : public Interface {
public:
    // Offers no further interface, and clears the out pointer so that the caller is not left with
    // a stale one.
    OrbaseResult queryInterface(const OrbaseIID&, void** out) override {
        if (out) *out = nullptr;
        return kOrbaseNoInterface;
    }
    // The constant 1 means that no references are counted: release never deletes, so the object's
    // owner has to keep it alive while the library may call it.
    std::uint32_t addRef() override { return 1; }
    std::uint32_t release() override { return 1; }
};

class ApplicationInfo final : public Plain<IClientApplicationInfo> {
public:
    const char* getApplicationName() override { return "BenchProduct"; }
    const char* getApplicationVersion() override { return "1.0"; }
    std::int32_t getRequiredApiVersion() override { return 1; }
    bool allowsMultipleInstances() override { return true; }
};

class ContentRequest final : public Plain<IAtrionContentRequest> {
public:
    explicit ContentRequest(std::string value) : value_(std::move(value)) {}
    const char* getCompany() override { return "Brannor"; }
    const char* getApplicationName() override { return "Atlas"; }
    const char* getApplicationDerivate() override { return "Pro"; }
    const char* getApplicationVersion() override { return "7.1"; }
    const char* getLanguage() override { return "en"; }
    const char* getLicenseType() override { return "full"; }
    // The pointer is into the member string and holds as long as this object does.
    const char* getValue() override { return value_.c_str(); }

private:
    std::string value_;
};

// Counts what arrives; a failure is a result without its texts.
class Callbacks final : public IAtrionContentDownloadCallback, public IVersionCheckCallback {
public:
    OrbaseResult queryInterface(const OrbaseIID& iid, void** out) override {
        if (!out) return kOrbaseInvalidArgument;
        *out = nullptr;
        // Each interface has its own base subobject, so the cast must come before the pointer is
        // stored as void*. IOrbase is answered with the download callback's base, which gives one
        // fixed pointer for it.
        if (iid == IAtrionContentDownloadCallback::iid || iid == IOrbase::iid)
            *out = static_cast<IAtrionContentDownloadCallback*>(this);
        else if (iid == IVersionCheckCallback::iid)
            *out = static_cast<IVersionCheckCallback*>(this);
        else
            return kOrbaseNoInterface;
        return kOrbaseOk;
    }
    std::uint32_t addRef() override { return 1; }
    std::uint32_t release() override { return 1; }
    OrbaseResult onAtrionContentDownloadResult(IAtrionContentDownloadResult* result) override {
        // The two kinds show failure differently: status 0 here, an empty maintenance version in
        // the method below.
        arrived(result->getStatus() == 0);
        return 0;
    }
    OrbaseResult onVersionCheckResult(IVersionCheckResult* maintenance, IVersionCheckResult*) override {
        arrived(std::string(maintenance->getVersion()).empty());
        return 0;
    }

    // The time of the last arrival is not cleared, so lastArrival means something only once a new
    // result has come.
    void reset(int slowMs) {
        std::lock_guard lock(mutex_);
        results_ = failures_ = 0;
        slowMs_ = slowMs;
    }
    // Whether n results came within the limit; when the last one came.
    bool waitFor(int n, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        // Uses >= because more results may arrive before the waiting thread wakes.
        return changed_.wait_for(lock, limit, [&] { return results_ >= n; });
    }
    int results() const {
        std::lock_guard lock(mutex_);
        return results_;
    }
    int failures() const {
        std::lock_guard lock(mutex_);
        return failures_;
    }
    Clock::time_point lastArrival() const {
        std::lock_guard lock(mutex_);
        return last_;
    }

private:
    // The arrival is timed and announced before the sleep, and the sleep is outside the lock, so a
    // slow callback holds up neither the waiting thread nor the counters. If results are delivered
    // one after another, 300 of them at 50 ms put at least 299 x 50 = 14,950 ms of sleep before
    // the last arrival.
    void arrived(bool failed) {
        int slow = 0;
        {
            std::lock_guard lock(mutex_);
            ++results_;
            if (failed) ++failures_;
            last_ = Clock::now();
            slow = slowMs_;
        }
        changed_.notify_all();
        if (slow > 0) std::this_thread::sleep_for(std::chrono::milliseconds(slow));
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int results_ = 0;
    int failures_ = 0;
    int slowMs_ = 0;
    Clock::time_point last_;
};

// One private home with the stand-in, the staged Hollin and the library, for the whole run.
class System {
public:
    // Built on first use and shared by both benchmarks, so starting the home and loading the
    // library happen once. An exception from the constructor leaves it unbuilt, and the next call
    // tries again.
    static System& get() {
        static System system;
        return system;
    }

    // The cast picks the same base that queryInterface returns for IOrbase.
    IClientSession* createSession() { return create_(static_cast<IAtrionContentDownloadCallback*>(&callbacks), &info_); }
    Callbacks callbacks;

private:
    System() {
        std::string error;
        // The home comes before dlopen, so the library is loaded with the private environment
        // already in place.
        home_ = std::make_unique<RealServiceHome>(env_, error);
        if (!home_->standin()) throw std::runtime_error("stand-in: " + error);
        // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a measurement;
        // RTLD_LOCAL keeps the library's symbols out of later lookups by others. The handle is not
        // kept, so the library stays loaded until the process ends.
        void* library = ::dlopen(LIBRARY_UNDER_TEST, RTLD_NOW | RTLD_LOCAL);
        if (!library) throw std::runtime_error(std::string("dlopen: ") + ::dlerror());
        create_ = reinterpret_cast<CreateBrannorRuntimeServiceFunction>(::dlsym(library, "CreateBrannorRuntimeService"));
        if (!create_) throw std::runtime_error("no CreateBrannorRuntimeService");
    }

    TempEnvironment env_;
    std::unique_ptr<RealServiceHome> home_;  // stops the service first
    ApplicationInfo info_;
    CreateBrannorRuntimeServiceFunction create_ = nullptr;
};

// A session of its own for one measurement.
struct Session {
    // A view the session does not offer stays null and is skipped on release.
    explicit Session(System& system) : session(system.createSession()) {
        if (!session) throw std::runtime_error("no session");
        void* found = nullptr;
        if (session->queryInterface(IVersionCheckerService::iid, &found) == kOrbaseOk)
            versions = static_cast<IVersionCheckerService*>(found);
        if (session->queryInterface(IAtrionContentService::iid, &found) == kOrbaseOk)
            contents = static_cast<IAtrionContentService*>(found);
    }
    // The views are given back first, then the session is ended while this object still holds its
    // reference, which goes last.
    ~Session() {
        if (versions) versions->release();
        if (contents) contents->release();
        session->endSession();
        session->release();
    }
    IClientSession* session;
    IVersionCheckerService* versions = nullptr;
    IAtrionContentService* contents = nullptr;
};

// Arguments: threads, requests in all, callback milliseconds. Version checks back to back.
void DerrinBurst(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const int total = static_cast<int>(state.range(1));
    const int slowMs = static_cast<int>(state.range(2));
    System& system = System::get();
    for (auto _ : state) {
        // The session is created before the clock starts and ends after the figures are taken, so
        // neither counts in the measured time.
        Session session(system);
        system.callbacks.reset(slowMs);
        std::atomic<long long> slowestCallUs{0};
        const Clock::time_point start = Clock::now();
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                // The first threads take the remainder: 300 requests over 8 threads give 37 each
                // with 4 left over, so four threads send 38 and four send 37.
                const int mine = total / threads + (t < total % threads ? 1 : 0);
                for (int n = 0; n < mine; ++n) {
                    const Clock::time_point before = Clock::now();
                    session.versions->startVersionCheck("linux", "1.0", "atlas");
                    const long long us =
                        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - before).count();
                    long long seen = slowestCallUs.load();
                    // Keeps the maximum without a lock. A failed exchange reloads seen: with 250
                    // against a seen 100, and another thread storing 300 meanwhile, the exchange
                    // fails, seen becomes 300 and the loop ends.
                    while (us > seen && !slowestCallUs.compare_exchange_weak(seen, us)) {
                    }
                }
            });
        }
        for (std::thread& worker : workers) worker.join();
        // Taken after the joins, so calls_ms spans starting the threads as well as all their
        // calls.
        const Clock::time_point submitted = Clock::now();
        const bool all = system.callbacks.waitFor(total, std::chrono::seconds(120));
        // Read before the pause below, so a late extra result cannot move the end of the
        // measurement.
        const Clock::time_point done = system.callbacks.lastArrival();
        // Anything that comes twice comes soon after.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // The library takes seconds here. When results are missing, the time runs up to now and
        // includes the full 120 s wait and the half second of pause, so such a run shows at least
        // 120.5 s.
        state.SetIterationTime(millisecondsBetween(start, all ? done : Clock::now()) / 1000.0);
        state.counters["total_ms"] = millisecondsBetween(start, all ? done : Clock::now());
        state.counters["calls_ms"] = millisecondsBetween(start, submitted);
        state.counters["slowest_call_ms"] = static_cast<double>(slowestCallUs.load()) / 1000.0;
        state.counters["results"] = system.callbacks.results();
        state.counters["failures"] = system.callbacks.failures();
        // Both figures compare the result count with the total, so at most one is above zero: of
        // 300 requests, 298 results give missing 2, and 303 give extra 3.
        state.counters["missing"] = std::max(0, total - system.callbacks.results());
        state.counters["extra"] = std::max(0, system.callbacks.results() - total);
    }
}
// One iteration per row, because each pass sets the counters anew; the manual time keeps the
// session's setup and the pause out of the reported figure.
BENCHMARK(DerrinBurst)
    ->ArgNames({"threads", "requests", "callback_ms"})
    ->Args({1, 300, 0})
    ->Args({8, 300, 0})
    ->Args({1, 1000, 0})
    ->Args({8, 1000, 0})
    ->Args({1, 3000, 0})
    ->Args({8, 3000, 0})
    ->Args({1, 300, 50})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A request far larger than the service accepts: how long the product's call takes before the
// failure is settled (the result comes through the callback).
void DerrinOversizedRequest(benchmark::State& state) {
    System& system = System::get();
    // Session and request are made outside the loop, so the timed part is the calls alone.
    Session session(system);
    ContentRequest huge(std::string(static_cast<std::size_t>(state.range(0)), 'v'));
    int expected = 0;
    system.callbacks.reset(0);
    for (auto _ : state) {
        session.contents->startAtrionContentDownload(&huge);
        ++expected;
    }
    state.counters["calls"] = expected;
    // Waits after the timed loop. -1 marks results that did not all come within 30 s, as distinct
    // from 0, where all came and none was a failure; when every call failed as expected, the
    // figure equals calls.
    state.counters["failure_results"] =
        system.callbacks.waitFor(expected, std::chrono::seconds(30)) ? system.callbacks.failures() : -1;
}
BENCHMARK(DerrinOversizedRequest)->ArgName("bytes")->Arg(20'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Brannor::Velk::Testing
