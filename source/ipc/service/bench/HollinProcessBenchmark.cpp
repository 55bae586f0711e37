// The real service process: answer time of "ping" with 1 and 50 connected clients, idle CPU with
// a desktop app connected, memory with 10 clients, the time from exec to a request socket that
// answers, answer times beside peers that do not read or leave, and memory with peers that never
// finish a frame. Starts the Hollin found under BRANNOR_PROGRAM_ROOT (else the build's staged one);
// run it inside scripts/with-secret-service.
#include "ChildProcess.h"
#include "RawPeer.h"
#include "ServiceTestSupport.h"

#include "ipc/IPCAddress.h"
#include "ipc/IPCMessage.h"
#include "ipc/NNSocket.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

std::string hollinFromEnvironment() {
    const char* root = std::getenv("BRANNOR_PROGRAM_ROOT");
    return (root && *root ? std::string(root) : buildPath("programs")) + "/Brannor/Qorvane/Hollin";
}

// Read at start, before any TempEnvironment points the variable at its own folder.
const std::string kHollinProgram = hollinFromEnvironment();

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()))];
}

// A private environment and a Hollin process in it; nothing leaves the machine.
class RunningHollin {
public:
    RunningHollin() {
        env_.setVariable("BRANNOR_VELK_PROBE_HOST", "127.0.0.1:9");
        env_.setVariable("BRANNOR_VELK_DISCOVERY_TEMPLATE", "https://#{env}.localhost:9/rest/");
    }

    ~RunningHollin() {
        SharedClosePause onePause;
        app_.reset();
        peers_.clear();
        sessions_.clear();
        process_.reset();
    }
    RunningHollin(const RunningHollin&) = delete;
    RunningHollin& operator=(const RunningHollin&) = delete;

    bool start() {
        process_ = std::make_unique<ChildProcess>(kHollinProgram);
        return process_->started();
    }

    // Pings from a new REQ peer until the answer comes; the time from the call.
    std::optional<Clock::duration> waitUntilAnswering(std::chrono::seconds limit) {
        const auto begin = Clock::now();
        const std::string file = socketFile(serviceAddress());
        struct stat status {};
        while (lstat(file.c_str(), &status) != 0) {
            if (Clock::now() - begin > limit) return std::nullopt;
            std::this_thread::sleep_for(1ms);
        }
        ScriptedPeer peer("ipc://BenchStartProbe", IPCEndpointType::Req, serviceAddress());
        peer.send("ping", nullptr, serviceAddress());
        while (Clock::now() - begin < limit) {
            if (auto reply = peer.next(100ms); reply && reply->messageType == "pingRsp") return Clock::now() - begin;
        }
        return std::nullopt;
    }

    // A product client connected over its own REQ peer, which stays for pings, and connected to
    // its session as a product is (a session without a peer ends on its own).
    ScriptedPeer* connectProduct(int index) {
        const std::string sender = "ipc://BenchProduct" + std::to_string(index) + std::string(32, 'A');
        auto peer = std::make_unique<ScriptedPeer>(sender, IPCEndpointType::Req, serviceAddress());
        peer->send("connect", payloadOf(clientData(sender, kProductClientType, "Bench" + std::to_string(index),
                                                   1000 + index)),
                   serviceAddress());
        std::optional<IPCMessageData> reply = peer->next(20s);
        if (!reply || reply->messageType != "connectResponse") return nullptr;
        sessions_.push_back(std::make_unique<ScriptedPeer>(sender, IPCEndpointType::PairConnect, sender));
        peers_.push_back(std::move(peer));
        return peers_.back().get();
    }

    // A runtime client's connect over a REQ peer of its own; its session endpoint is then bound at
    // the sender ID.
    bool connectRuntimeClient(const std::string& sender) {
        ScriptedPeer peer(sender, IPCEndpointType::Req, serviceAddress());
        peer.send("connect", payloadOf(clientData(sender, kRuntimeClientType, "BenchRuntime", 2000)), serviceAddress());
        std::optional<IPCMessageData> reply = peer.next(20s);
        return reply && reply->messageType == "connectResponse";
    }

    // The desktop app's ping round trip; other messages on the way are skipped.
    std::optional<double> desktopAppPingMs() {
        const auto begin = Clock::now();
        app_->send("ping");
        while (Clock::now() - begin < 20s)
            if (auto message = app_->next(200ms); message && message->messageType == "pingRsp")
                return milliseconds(Clock::now() - begin);
        return std::nullopt;
    }

    // A desktop app that has had its connectResponse.
    bool connectDesktopApp() {
        app_ = std::make_unique<ScriptedPeer>("ipc://BenchQorvane", IPCEndpointType::PairConnect, guiServiceAddress());
        app_->send("connect", {{"protocolVersion", 1}, {"minProtocolVersion", 1}});
        const auto end = Clock::now() + 20s;
        while (Clock::now() < end)
            if (auto message = app_->next(200ms); message && message->messageType == "connectResponse") return true;
        return false;
    }

    // utime + stime in clock ticks.
    long cpuTicks() const {
        std::ifstream stat("/proc/" + std::to_string(process_->pid()) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string skip;
        for (int i = 3; i < 14; ++i) fields >> skip;  // state .. cmajflt
        long utime = 0;
        long stime = 0;
        fields >> utime >> stime;
        return utime + stime;
    }

    // A "Name:   123 kB" line of /proc/PID/status, in kB.
    long statusKb(const std::string& name) const {
        std::ifstream status("/proc/" + std::to_string(process_->pid()) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
        return -1;
    }

private:
    static std::string socketFile(const std::string& address) {
        std::string mapped;
        mapIPCAddressToSocketPath(address, runtimeFolder(), mapped);
        return mapped.substr(std::string("ipc://").size());
    }

    TempEnvironment env_;
    std::unique_ptr<ChildProcess> process_;
    std::vector<std::unique_ptr<ScriptedPeer>> peers_;
    std::vector<std::unique_ptr<ScriptedPeer>> sessions_;
    std::unique_ptr<ScriptedPeer> app_;
};

// The ping answer times of the peers in turn, 40 rounds; empty when one was not answered.
std::vector<double> pingTimes(const std::vector<ScriptedPeer*>& peers) {
    std::vector<double> times;
    for (int round = 0; round < 40; ++round) {
        // At any point of a pass, not right behind the previous answer.
        std::this_thread::sleep_for(std::chrono::milliseconds(50 + (round * 37) % 113));
        ScriptedPeer& peer = *peers[static_cast<std::size_t>(round) % peers.size()];
        const auto begin = Clock::now();
        peer.send("ping", nullptr, serviceAddress());
        if (!peer.next(20s)) return {};
        times.push_back(milliseconds(Clock::now() - begin));
    }
    return times;
}

// The figures of the times; an empty list skips the benchmark.
void reportTimes(benchmark::State& state, const std::vector<double>& times) {
    if (times.empty()) {
        state.SkipWithError("no pingRsp");
        return;
    }
    state.SetIterationTime(median(times) / 1000);
    state.counters["median_ms"] = median(times);
    state.counters["p90_ms"] = percentile(times, 0.9);
    state.counters["max_ms"] = percentile(times, 1.0);
}

void BM_HollinPingToPingRsp(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    for (auto _ : state) {
        RunningHollin hollin;
        if (!hollin.start() || !hollin.waitUntilAnswering(30s)) {
            state.SkipWithError("Hollin did not start");
            return;
        }
        std::vector<ScriptedPeer*> peers;
        for (int i = 0; i < clients; ++i) {
            ScriptedPeer* peer = hollin.connectProduct(i);
            if (!peer) {
                state.SkipWithError("connect failed");
                return;
            }
            peers.push_back(peer);
        }
        reportTimes(state, pingTimes(peers));
    }
}
BENCHMARK(BM_HollinPingToPingRsp)->Arg(1)->Arg(50)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HollinIdleCpuWithDesktopApp(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    for (auto _ : state) {
        RunningHollin hollin;
        if (!hollin.start() || !hollin.waitUntilAnswering(30s) || !hollin.connectDesktopApp()) {
            state.SkipWithError("Hollin did not start or the desktop app did not connect");
            return;
        }
        std::this_thread::sleep_for(1s);  // start-up work done
        const long before = hollin.cpuTicks();
        const auto begin = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const long ticks = hollin.cpuTicks() - before;
        const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
        state.SetIterationTime(wall);
        state.counters["cpu_percent_of_core"] = 100.0 * static_cast<double>(ticks) /
                                                static_cast<double>(sysconf(_SC_CLK_TCK)) / wall;
    }
}
BENCHMARK(BM_HollinIdleCpuWithDesktopApp)->Arg(60)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_HollinMemoryWithTenClients(benchmark::State& state) {
    for (auto _ : state) {
        RunningHollin hollin;
        if (!hollin.start() || !hollin.waitUntilAnswering(30s)) {
            state.SkipWithError("Hollin did not start");
            return;
        }
        for (int i = 0; i < 10; ++i) {
            if (!hollin.connectProduct(i)) {
                state.SkipWithError("connect failed");
                return;
            }
        }
        std::this_thread::sleep_for(2s);
        state.SetIterationTime(0.001);
        state.counters["RssAnon_MB"] = static_cast<double>(hollin.statusKb("RssAnon")) / 1024;
        state.counters["VmRSS_MB"] = static_cast<double>(hollin.statusKb("VmRSS")) / 1024;
    }
}
BENCHMARK(BM_HollinMemoryWithTenClients)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HollinExecToRequestSocketAnswering(benchmark::State& state) {
    std::vector<double> times;
    for (auto _ : state) {
        // Probe sockets close without their own pause, so they do not add to the figure.
        SharedClosePause noClosePauses;
        RunningHollin hollin;
        const auto begin = Clock::now();
        if (!hollin.start()) {
            state.SkipWithError("Hollin did not start");
            return;
        }
        std::optional<Clock::duration> answered = hollin.waitUntilAnswering(30s);
        if (!answered) {
            state.SkipWithError("the request socket did not answer");
            return;
        }
        const double ms = milliseconds(Clock::now() - begin);
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["median_ms"] = median(times);
}
BENCHMARK(BM_HollinExecToRequestSocketAnswering)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Measures while the peer runs on a thread of its own, then stops it.
std::vector<double> measureBeside(const std::function<void(const std::atomic<bool>& stop)>& peer,
                                  const std::function<std::vector<double>()>& measure) {
    std::atomic<bool> stop{false};
    std::thread thread(peer, std::cref(stop));
    std::vector<double> times = measure();
    stop = true;
    thread.join();
    return times;
}

// One run with a peer that stays (leaves:0) and one with a peer that leaves (leaves:1).
void stayingAndLeavingPeer(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgName("leaves")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

// A desktop-app peer on its own thread until stop: 0 connects and pings every 2 ms without ever
// reading, 1 pings and leaves right behind its ping (the service has taken the ping when it
// answers, the connection is gone), every 500 ms.
void runHostileDesktopApp(int kind, const std::atomic<bool>& stop) {
    if (kind == 0) {
        IPCSocket socket(nullptr, "ipc://BenchDeafQorvane", IPCEndpointType::PairConnect, 0);
        socket.open();
        socket.setSendTimeout(200);
        socket.connect(guiServiceAddress());
        socket.send("connect", "", {{"protocolVersion", 1}, {"minProtocolVersion", 1}});
        while (!stop) {
            socket.send("ping", "", nullptr);
            std::this_thread::sleep_for(2ms);
        }
        return;
    }
    const std::string ping = serializeIPCEnvelope("ipc://BenchLeavingQorvane", "", "ping", nullptr) + '\0';
    while (!stop) {
        RawPeer app(guiServiceAddress(), kPairProtocol);
        app.sendMessage(ping);
        app.stopSending();
        std::this_thread::sleep_for(500ms);
    }
}

void BM_HollinPingBesideHostileDesktopApp(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    for (auto _ : state) {
        RunningHollin hollin;
        if (!hollin.start() || !hollin.waitUntilAnswering(30s)) {
            state.SkipWithError("Hollin did not start");
            return;
        }
        ScriptedPeer* product = hollin.connectProduct(0);
        if (!product) {
            state.SkipWithError("connect failed");
            return;
        }
        reportTimes(state, measureBeside([kind](const std::atomic<bool>& stop) { runHostileDesktopApp(kind, stop); },
                                         [product] {
                                             std::this_thread::sleep_for(2s);  // a non-reading peer is full by now
                                             return pingTimes({product});
                                         }));
    }
}
BENCHMARK(BM_HollinPingBesideHostileDesktopApp)->Apply(stayingAndLeavingPeer);

// A runtime client sends 3000 version checks and never reads its results (0) or leaves right after
// sending them (1); meanwhile the desktop app pings every 10 ms for 8 s.
void BM_HollinDesktopAppPingBesideFloodingRuntimeClient(benchmark::State& state) {
    const bool leaves = state.range(0) != 0;
    for (auto _ : state) {
        RunningHollin hollin;
        const std::string sender = "ipc://BenchRuntime1.0" + std::string(32, 'A');
        if (!hollin.start() || !hollin.waitUntilAnswering(30s) || !hollin.connectDesktopApp() ||
            !hollin.connectRuntimeClient(sender)) {
            state.SkipWithError("Hollin did not start or a client did not connect");
            return;
        }
        auto flood = [&](const std::atomic<bool>& stop) {
            IPCSocket socket(nullptr, sender, IPCEndpointType::PairConnect, 0);
            socket.open();
            socket.setSendTimeout(1000);
            socket.connect(sender);
            // Taken for gone when its results pile up, after which the session endpoint is closed.
            for (int id = 0; id < 3000 && !stop; ++id) {
                const nlohmann::json request = {{"platform", "linux"}, {"version", "1.0"}, {"value", "{guid}"},
                                                {"requestID", id},      {"senderID", sender}};
                if (socket.send("checkUpdateAvailable", sender, request).failed()) break;
            }
            if (leaves) return;
            while (!stop) std::this_thread::sleep_for(10ms);
        };
        auto desktopAppPings = [&] {
            std::vector<double> times;
            const auto end = Clock::now() + 8s;
            while (Clock::now() < end) {
                std::optional<double> ms = hollin.desktopAppPingMs();
                if (!ms) return std::vector<double>{};
                times.push_back(*ms);
                std::this_thread::sleep_for(10ms);
            }
            return times;
        };
        reportTimes(state, measureBeside(flood, desktopAppPings));
    }
}
BENCHMARK(BM_HollinDesktopAppPingBesideFloodingRuntimeClient)->Apply(stayingAndLeavingPeer);

// 40 peers announce a 16 MiB message each and send all of it but the last byte.
void BM_HollinMemoryWithUnfinishedFrames(benchmark::State& state) {
    for (auto _ : state) {
        RunningHollin hollin;
        if (!hollin.start() || !hollin.waitUntilAnswering(30s)) {
            state.SkipWithError("Hollin did not start");
            return;
        }
        const auto peers = peersWithUnfinishedFrames(40, 16 * 1024 * 1024);
        std::this_thread::sleep_for(1s);
        state.SetIterationTime(0.001);
        state.counters["VmRSS_MB"] = static_cast<double>(hollin.statusKb("VmRSS")) / 1024;
    }
}
BENCHMARK(BM_HollinMemoryWithUnfinishedFrames)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
