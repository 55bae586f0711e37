// Figures of the real service process: start-up, ping round trips, idle CPU and memory, and the
// answer times of its background work.
#include "HollinProcess.h"
#include "RuntimeClientPeer.h"
#include "ServiceTestSupport.h"
#include "SessionClients.h"
#include "StandinProcess.h"
#include "TempEnvironment.h"
#include "account/ServerHostSettings.h"
#include "ipc/IPCAddress.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace Brannor::Velk::Testing {
namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string sender(int i) {
    char digits[33];
    std::snprintf(digits, sizeof digits, "%032X", i);
    return "ipc://BenchProduct1.0" + std::string(digits);
}

// utime + stime in clock ticks.
long cpuTicks(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

long statusKilobytes(int pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    return -1;
}

double medianPingMs(ScriptedPeer& peer, int rounds) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        peer.send("ping", nullptr, serviceAddress());
        if (!peer.next(std::chrono::seconds(5))) return -1;
        times.push_back(millisecondsSince(start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void HollinProcessFigures(benchmark::State& state) {
    for (auto _ : state) {
        TempEnvironment env;
        env.setVariable("BRANNOR_VELK_PROBE_HOST", "127.0.0.1:9");
        env.setVariable("BRANNOR_VELK_DISCOVERY_TEMPLATE", "https://#{env}.localhost:9/rest/");
        const auto exec = Clock::now();
        HollinProcess service({}, env.root() + "/stderr");
        ScriptedPeer probe(sender(0), IPCEndpointType::Req, serviceAddress());
        // REQ resends after a minute only: a fresh socket per try until the service answers.
        double startMs = -1;
        for (int tries = 0; tries < 2000 && startMs < 0; ++tries) {
            ScriptedPeer attempt(sender(0), IPCEndpointType::Req, serviceAddress());
            attempt.send("ping", nullptr, serviceAddress());
            if (attempt.next(std::chrono::milliseconds(5))) startMs = millisecondsSince(exec);
        }
        state.counters["exec_to_answer_ms"] = startMs;

        ScriptedPeer app("ipc://BenchQorvane", IPCEndpointType::PairConnect, guiServiceAddress());
        app.send("connect", {{"protocolVersion", 1}, {"minProtocolVersion", 1}});
        app.next(std::chrono::seconds(5));
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const long before = cpuTicks(service.pid());
        const auto idleStart = Clock::now();
        // Kept alive as the desktop app would: a ping every 45 s.
        for (int second = 0; second < 60; ++second) {
            if (second % 45 == 0) app.send("ping");
            std::this_thread::sleep_for(std::chrono::seconds(1));
            app.next(std::chrono::milliseconds(1));
        }
        const double idleSeconds = millisecondsSince(idleStart) / 1000.0;
        state.counters["idle_cpu_percent_gui_connected"] =
            100.0 * static_cast<double>(cpuTicks(service.pid()) - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) /
            idleSeconds;
        std::vector<std::unique_ptr<ScriptedPeer>> clients;
        auto connectClients = [&](int count) {
            while (static_cast<int>(clients.size()) < count) {
                const std::string id = sender(static_cast<int>(clients.size()) + 1);
                ScriptedPeer requester(id, IPCEndpointType::Req, serviceAddress());
                requester.send("connect", payloadOf(clientData(id, 0, "Bench" + id)), serviceAddress());
                requester.next(std::chrono::seconds(5));
                clients.push_back(std::make_unique<ScriptedPeer>(id, IPCEndpointType::PairConnect, id));
            }
        };
        connectClients(1);
        state.counters["ping_median_ms_1_client"] = medianPingMs(probe, 200);
        connectClients(10);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        state.counters["rss_anon_kb_10_clients"] = static_cast<double>(statusKilobytes(service.pid(), "RssAnon"));
        state.counters["rss_kb_10_clients"] = static_cast<double>(statusKilobytes(service.pid(), "VmRSS"));
        connectClients(50);
        state.counters["ping_median_ms_50_clients"] = medianPingMs(probe, 200);

        service.kill9();
    }
}
BENCHMARK(HollinProcessFigures)->Iterations(1)->Unit(benchmark::kSecond);

// A thread's schedstat: nanoseconds on a CPU, and the times it was put on one (every wake-up).
struct SchedStat {
    long long runNs = 0;
    long long slices = 0;
};

SchedStat schedStatOf(const std::string& file) {
    std::ifstream in(file);
    SchedStat stat;
    long long waitNs = 0;
    in >> stat.runNs >> waitNs >> stat.slices;
    return stat;
}

struct Wakeups {
    long long mainThread = 0;
    long long allThreads = 0;
    long long runNs = 0;  // all threads
};

Wakeups wakeupsOf(int pid) {
    const std::string process = "/proc/" + std::to_string(pid);
    Wakeups count{schedStatOf(process + "/schedstat").slices, 0, 0};
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(process + "/task", ec)) {
        const SchedStat stat = schedStatOf(task.path().string() + "/schedstat");
        count.allThreads += stat.slices;
        count.runNs += stat.runNs;
    }
    return count;
}

// Wake-ups and CPU of the service while nothing happens, with the desktop app connected (and
// pinging every 45 s as it does), then with a product's session as well; the ping median beside
// them shows that waiting longer costs no answer time.
void HollinIdleWakeups(benchmark::State& state) {
    for (auto _ : state) {
        TempEnvironment env;
        env.setVariable("BRANNOR_VELK_PROBE_HOST", "127.0.0.1:9");
        env.setVariable("BRANNOR_VELK_DISCOVERY_TEMPLATE", "https://#{env}.localhost:9/rest/");
        HollinProcess service({}, env.root() + "/stderr");
        double answered = -1;
        for (int tries = 0; tries < 2000 && answered < 0; ++tries) {
            ScriptedPeer attempt(sender(0), IPCEndpointType::Req, serviceAddress());
            attempt.send("ping", nullptr, serviceAddress());
            if (attempt.next(std::chrono::milliseconds(5))) answered = 1;
        }
        ScriptedPeer app("ipc://BenchQorvane", IPCEndpointType::PairConnect, guiServiceAddress());
        app.send("connect", {{"protocolVersion", 1}, {"minProtocolVersion", 1}});
        app.next(std::chrono::seconds(5));
        std::this_thread::sleep_for(std::chrono::seconds(2));

        auto measureIdle = [&](const std::string& label) {
            const Wakeups before = wakeupsOf(service.pid());
            const auto start = Clock::now();
            for (int second = 0; second < 60; ++second) {
                if (second % 45 == 0) app.send("ping");
                std::this_thread::sleep_for(std::chrono::seconds(1));
                app.next(std::chrono::milliseconds(1));
            }
            const double seconds = millisecondsSince(start) / 1000.0;
            const Wakeups after = wakeupsOf(service.pid());
            state.counters["wakeups_per_s_main_" + label] =
                static_cast<double>(after.mainThread - before.mainThread) / seconds;
            state.counters["wakeups_per_s_all_threads_" + label] =
                static_cast<double>(after.allThreads - before.allThreads) / seconds;
            state.counters["idle_cpu_percent_" + label] =
                100.0 * static_cast<double>(after.runNs - before.runNs) / 1e9 / seconds;
        };
        measureIdle("gui");
        ScriptedPeer probe(sender(0), IPCEndpointType::Req, serviceAddress());
        state.counters["ping_median_ms_gui"] = medianPingMs(probe, 200);

        const std::string id = sender(1);
        ScriptedPeer requester(id, IPCEndpointType::Req, serviceAddress());
        requester.send("connect", payloadOf(clientData(id, 0, "BenchIdle")), serviceAddress());
        requester.next(std::chrono::seconds(5));
        ScriptedPeer session(id, IPCEndpointType::PairConnect, id);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        measureIdle("gui_and_product");
        service.kill9();
    }
}
BENCHMARK(HollinIdleWakeups)->Iterations(1)->Unit(benchmark::kSecond);

// Latencies of one kind of answer: quantiles, and how many fall in each band. An answer that
// waits for the loop's busy pass shows up 100 ms late.
void reportLatencies(benchmark::State& state, const std::string& kind, std::vector<double> times) {
    if (times.empty()) {
        state.SkipWithError((kind + ": no answers").c_str());
        return;
    }
    std::sort(times.begin(), times.end());
    auto quantile = [&times](double q) { return times[static_cast<std::size_t>(q * static_cast<double>(times.size() - 1))]; };
    state.counters[kind + "_answers"] = static_cast<double>(times.size());
    state.counters[kind + "_p50_ms"] = quantile(0.5);
    state.counters[kind + "_p90_ms"] = quantile(0.9);
    state.counters[kind + "_p99_ms"] = quantile(0.99);
    state.counters[kind + "_max_ms"] = times.back();
    const struct {
        const char* name;
        double from, to;
    } bands[] = {{"0_25ms", 0, 25}, {"25_50ms", 25, 50}, {"50_100ms", 50, 100}, {"100_200ms", 100, 200}, {"200ms_up", 200, 1e12}};
    for (const auto& band : bands) {
        state.counters[kind + "_n_" + band.name] = static_cast<double>(
            std::count_if(times.begin(), times.end(), [&](double t) { return t >= band.from && t < band.to; }));
    }
}

// Every thread of the process on one CPU (the last one this process may use), and so every thread
// it starts later: a worker that wakes the loop then runs only once the loop waits again.
bool pinToOneCpu(int pid) {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
    int cpu = CPU_SETSIZE - 1;
    while (cpu >= 0 && !CPU_ISSET(cpu, &allowed)) --cpu;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    bool pinned = true;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
        pinned = sched_setaffinity(std::stoi(task.path().filename().string()), sizeof one, &one) == 0 && pinned;
    return pinned && !ec;
}

// Answer times of the service against the stand-in of the online services, with the desktop app
// and a product connected: pings back to back and after idle seconds, which find the loop in a
// long wait; then the answers of background work, one request at a time: version checks and
// content downloads whose three images are fetched and written anew every time. With
// service_on_one_cpu the service's threads share one CPU: a worker that wakes the loop mostly
// gives way to it at once, so a wake-up raised before its result is stored costs a busy pass.
void HollinAnswerTimes(benchmark::State& state) {
    for (auto _ : state) {
        TempEnvironment env;
        std::string error;
        const std::unique_ptr<StandinProcess> standin = StandinProcess::start(error);
        if (!standin) {
            state.SkipWithError(error.c_str());
            return;
        }
        env.setVariable(kDiscoveryTemplateVariable, standin->discoveryTemplate());
        env.setVariable(kProbeHostVariable, standin->probeHost());
        env.setVariable(kExtraCaFileVariable, StandinProcess::caFile());
        std::filesystem::create_directories(env.dataHome() + "/Brannor/Qorvane");
        std::ofstream(env.dataHome() + "/Brannor/Qorvane/settings.json")
            << R"({"environmentType":"production","exitPeriodKeepAlive":60})";
        HollinProcess service({}, env.root() + "/stderr");
        bool answered = false;
        for (int tries = 0; tries < 2000 && !answered; ++tries) {
            ScriptedPeer attempt(sender(0), IPCEndpointType::Req, serviceAddress());
            attempt.send("ping", nullptr, serviceAddress());
            answered = attempt.next(std::chrono::milliseconds(5)).has_value();
        }
        ScriptedPeer app("ipc://BenchQorvane", IPCEndpointType::PairConnect, guiServiceAddress());
        app.send("connect", {{"protocolVersion", 1}, {"minProtocolVersion", 1}});
        app.next(std::chrono::seconds(5));
        const std::string id = sender(1);
        ScriptedPeer requester(id, IPCEndpointType::Req, serviceAddress());
        requester.send("connect", payloadOf(clientData(id, 0, "BenchAnswers")), serviceAddress());
        requester.next(std::chrono::seconds(5));
        ScriptedPeer session(id, IPCEndpointType::PairConnect, id);

        ScriptedPeer probe(sender(0), IPCEndpointType::Req, serviceAddress());
        state.counters["ping_median_ms"] = medianPingMs(probe, 1000);
        std::vector<double> afterIdle;
        for (int round = 0; round < 5; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            afterIdle.push_back(medianPingMs(probe, 1));
        }
        std::sort(afterIdle.begin(), afterIdle.end());
        state.counters["ping_after_idle_median_ms"] = afterIdle[afterIdle.size() / 2];
        if (state.range(0) == 1 && !pinToOneCpu(service.pid())) {
            state.SkipWithError("could not pin the service to one CPU");
            return;
        }

        RuntimeClientPeer runtime("ipc://BenchRuntime2.1" + std::string(32, 'B'));
        if (!runtime.connected()) {
            state.SkipWithError("no runtime session");
            return;
        }
        constexpr int kRounds = 500;
        std::vector<double> versionTimes;
        for (int round = 0; round < kRounds; ++round) {
            const auto start = Clock::now();
            if (runtime.askVersion(round, "2.1." + std::to_string(round)) && runtime.versionAnswer())
                versionTimes.push_back(millisecondsSince(start));
        }
        reportLatencies(state, "version", versionTimes);

        std::vector<double> contentTimes;
        for (int round = 0; round < kRounds; ++round) {
            const auto start = Clock::now();
            const std::optional<AtrionContentDownloadResult> result = runtime.ask(round) ? runtime.answer() : std::nullopt;
            if (!result || !result->success) continue;
            contentTimes.push_back(millisecondsSince(start));
            // "<content>/<key>/en.json" beside "<content>/images": the next round fetches and
            // writes every image again.
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::path(result->value).parent_path().parent_path() / "images",
                                        ignored);
        }
        reportLatencies(state, "content_with_image_writes", contentTimes);
        service.kill9();
    }
}
BENCHMARK(HollinAnswerTimes)->ArgName("service_on_one_cpu")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Brannor::Velk::Testing

// ---- Sessions ending together, and clients right after a connect flood ----

namespace Brannor::Velk::Testing {
namespace {

std::string indexedSender(const std::string& name, int index) {
    char digits[33];
    std::snprintf(digits, sizeof digits, "%032X", index);
    return "ipc://" + name + "1.0" + std::string(digits);
}

// A service of its own in a private home, offline, answering its first ping.
struct BenchService {
    BenchService() {
        env.setVariable("BRANNOR_VELK_PROBE_HOST", "127.0.0.1:9");
        env.setVariable("BRANNOR_VELK_DISCOVERY_TEMPLATE", "https://#{env}.localhost:9/rest/");
        process = std::make_unique<HollinProcess>(std::vector<std::string>{}, env.root() + "/stderr");
        bool answered = false;
        for (int tries = 0; tries < 2000 && !answered; ++tries) {
            ScriptedPeer attempt(indexedSender("BenchProbe", 0), IPCEndpointType::Req, serviceAddress());
            attempt.send("ping", nullptr, serviceAddress());
            answered = attempt.next(std::chrono::milliseconds(5)).has_value();
        }
    }
    ~BenchService() { process->kill9(); }

    TempEnvironment env;
    std::unique_ptr<HollinProcess> process;
};

double percentileMs(std::vector<double> times, double share) {
    if (times.empty()) return -1;
    std::sort(times.begin(), times.end());
    const auto at = static_cast<std::size_t>(share * static_cast<double>(times.size() - 1) + 0.5);
    return times[std::min(at, times.size() - 1)];
}

// The velk.service ping of another client while 50 products leave together, as the libraries
// leave: "disconnect", its answer, then the session socket closes. Five rounds. A probe pings back
// to back; the pings that start from the first "disconnect" until 100 ms after the last socket has
// closed count, each as the pings of a client that asks every millisecond would have waited (a
// ping held 2 s stands for 2000 of them: one blocked answer is not one sample among hundreds).
void HollinPingWhileProductsLeaveTogether(benchmark::State& state) {
    constexpr int kProducts = 50;
    for (auto _ : state) {
        BenchService service;
        std::vector<double> waits;
        for (int round = 0; round < 5; ++round) {
            std::vector<std::unique_ptr<ScriptedPeer>> requesters;
            std::vector<std::unique_ptr<ScriptedPeer>> sessions;
            for (int i = 0; i < kProducts; ++i) {
                const std::string id = indexedSender("BenchLeaver", round * 100 + i);
                requesters.push_back(std::make_unique<ScriptedPeer>(id, IPCEndpointType::Req, serviceAddress()));
                requesters.back()->send("connect", payloadOf(clientData(id, kProductClientType, "Leaver" + id)),
                                        serviceAddress());
                requesters.back()->next(std::chrono::seconds(5));
                sessions.push_back(std::make_unique<ScriptedPeer>(id, IPCEndpointType::PairConnect, id));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the sessions connect

            struct Ping {
                Clock::time_point start;
                double ms;
            };
            std::vector<Ping> pings;
            std::atomic<bool> stop{false};
            std::mutex pingsMutex;
            std::thread pinger([&] {
                ScriptedPeer probe(indexedSender("BenchPinger", round), IPCEndpointType::Req, serviceAddress());
                while (!stop.load()) {
                    const auto start = Clock::now();
                    probe.send("ping", nullptr, serviceAddress());
                    if (!probe.next(std::chrono::seconds(10))) break;
                    const double ms = millisecondsSince(start);
                    std::lock_guard lock(pingsMutex);
                    pings.push_back({start, ms});
                }
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const auto leaving = Clock::now();
            for (int i = 0; i < kProducts; ++i)
                requesters[i]->send("disconnect",
                                    {{"senderID", indexedSender("BenchLeaver", round * 100 + i)}, {"value", 0}},
                                    serviceAddress());
            for (auto& requester : requesters) requester->next(std::chrono::seconds(10));
            sessions.clear();
            const auto left = Clock::now() + std::chrono::milliseconds(100);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stop.store(true);
            pinger.join();
            for (const Ping& ping : pings) {
                if (ping.start < leaving || ping.start > left) continue;
                for (double wait = ping.ms; wait > 0; wait -= 1.0) waits.push_back(wait);
            }
        }
        state.counters["ping_p50_ms_50_leaving"] = percentileMs(waits, 0.50);
        state.counters["ping_p90_ms_50_leaving"] = percentileMs(waits, 0.90);
        state.counters["ping_p99_ms_50_leaving"] = percentileMs(waits, 0.99);
        state.counters["ping_max_ms_50_leaving"] = percentileMs(waits, 1.0);
    }
}
BENCHMARK(HollinPingWhileProductsLeaveTogether)->Iterations(1)->Unit(benchmark::kSecond);

// A product and a runtime client right after 700 connects with fresh sender IDs from one REQ
// socket: the time until the connect of each is accepted, retrying a refused one every 10 ms, and
// until the runtime client's first version check is answered on its session.
void HollinServesClientsAfterAConnectFlood(benchmark::State& state) {
    for (auto _ : state) {
        BenchService service;
        EnvelopeRequester flooder;
        int accepted = 0;
        const auto floodStart = Clock::now();
        for (int i = 0; i < 700; ++i) {
            const std::int32_t type = i % 2 == 0 ? kProductClientType : kRuntimeClientType;
            const std::optional<ConnectResponse> answer =
                flooder.connect(clientData(indexedSender("BenchFlood", i), type, "Flood" + std::to_string(i)));
            if (answer && answer->connectionSuccesful) ++accepted;
        }
        state.counters["flood_ms"] = millisecondsSince(floodStart);
        state.counters["flood_connects_accepted"] = accepted;

        // Refused clients are kept: closing each would add its close pause to the retries.
        std::vector<std::unique_ptr<ConnectedClient>> clients;
        const auto floodEnd = Clock::now();
        auto acceptedAfterMs = [&](const std::string& id, std::int32_t type) {
            while (millisecondsSince(floodEnd) < 20'000) {
                clients.push_back(std::make_unique<ConnectedClient>(id, type));
                if (clients.back()->accepted) return millisecondsSince(floodEnd);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return -1.0;
        };
        // Each from the flood's end; the runtime client asks once the product is served.
        state.counters["product_accepted_ms_after_flood"] =
            acceptedAfterMs(indexedSender("BenchAfterFlood", 1), kProductClientType);
        state.counters["runtime_accepted_ms_after_flood"] =
            acceptedAfterMs(indexedSender("BenchAfterFlood", 2), kRuntimeClientType);
        const bool answered = clients.back()->accepted && clients.back()->servedOnItsSession();
        state.counters["runtime_version_check_answered_ms_after_flood"] = answered ? millisecondsSince(floodEnd) : -1;
    }
}
BENCHMARK(HollinServesClientsAfterAConnectFlood)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Brannor::Velk::Testing
