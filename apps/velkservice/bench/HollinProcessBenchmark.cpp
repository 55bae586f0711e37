// The real service process: the time from exec to a request socket that answers, "ping" answer
// times with 1 and 50 connected clients and after idle seconds, idle CPU and wake-ups with a desktop
// app connected, memory with 10 clients and with peers that never finish a frame, answer times
// beside peers that do not read or leave, a runtime client that never reads 3000 results, and a
// burst of 3000 requests over one session. Starts the Hollin found under BRANNOR_PROGRAM_ROOT
// (else the build's staged one); run it inside scripts/with-secret-service.
#include "ChildProcess.h"
#include "HollinProcess.h"
#include "RawPeer.h"
#include "ServiceTestSupport.h"

#include "ipc/IPCAddress.h"
#include "ipc/IPCMessage.h"
#include "ipc/NNSocket.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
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

const nlohmann::json kAppConnect = {{"protocolVersion", 1}, {"minProtocolVersion", 1}};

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

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

nlohmann::json versionCheck(const std::string& sender, int requestID) {
    return {{"platform", "linux"}, {"version", "1.0"}, {"value", "{guid}"}, {"requestID", requestID},
            {"senderID", sender}};
}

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

    // Started and answering a ping within the limit.
    bool startAnswering() { return start() && waitUntilAnswering(30s); }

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
        app_->send("connect", kAppConnect);
        const auto end = Clock::now() + 20s;
        while (Clock::now() < end)
            if (auto message = app_->next(200ms); message && message->messageType == "connectResponse") return true;
        return false;
    }

    // The desktop app as the real one idles: a ping every 45 s, its answers taken.
    void idleWithDesktopApp(std::chrono::seconds duration) {
        for (std::chrono::seconds second{0}; second < duration; ++second) {
            if (second.count() % 45 == 0) app_->send("ping");
            std::this_thread::sleep_for(1s);
            app_->next(1ms);
        }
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

    Wakeups wakeups() const {
        const std::string process = "/proc/" + std::to_string(process_->pid());
        Wakeups count{schedStatOf(process + "/schedstat").slices, 0, 0};
        std::error_code ec;
        for (const auto& task : std::filesystem::directory_iterator(process + "/task", ec)) {
            const SchedStat stat = schedStatOf(task.path().string() + "/schedstat");
            count.allThreads += stat.slices;
            count.runNs += stat.runNs;
        }
        return count;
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

// The figures of the times under the prefix; an empty list skips the benchmark.
void reportTimes(benchmark::State& state, const std::vector<double>& times, const std::string& prefix = "") {
    if (times.empty()) {
        state.SkipWithError("no pingRsp");
        return;
    }
    state.SetIterationTime(median(times) / 1000);
    state.counters[prefix + "median_ms"] = median(times);
    state.counters[prefix + "p90_ms"] = percentile(times, 0.9);
    state.counters[prefix + "max_ms"] = percentile(times, 1.0);
}

void BM_HollinPingToPingRsp(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    for (auto _ : state) {
        RunningHollin hollin;
        if (!hollin.startAnswering()) {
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

// The first ping after some idle seconds finds the loop in a long wait: it must not cost more.
void BM_HollinPingAfterIdle(benchmark::State& state) {
    for (auto _ : state) {
        RunningHollin hollin;
        if (!hollin.startAnswering() || !hollin.connectDesktopApp()) {
            state.SkipWithError("Hollin did not start or the desktop app did not connect");
            return;
        }
        ScriptedPeer* product = hollin.connectProduct(0);
        if (!product) {
            state.SkipWithError("connect failed");
            return;
        }
        std::vector<double> afterIdle;
        for (int round = 0; round < 5; ++round) {
            std::this_thread::sleep_for(1500ms);
            const auto begin = Clock::now();
            product->send("ping", nullptr, serviceAddress());
            if (!product->next(20s)) break;
            afterIdle.push_back(milliseconds(Clock::now() - begin));
        }
        reportTimes(state, afterIdle);
    }
}
BENCHMARK(BM_HollinPingAfterIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// CPU and wake-ups while nothing happens, with the desktop app connected (and pinging every 45 s as
// it does), then with a product's session as well.
void BM_HollinIdleWithDesktopApp(benchmark::State& state) {
    const auto seconds = std::chrono::seconds(state.range(0));
    for (auto _ : state) {
        RunningHollin hollin;
        if (!hollin.startAnswering() || !hollin.connectDesktopApp()) {
            state.SkipWithError("Hollin did not start or the desktop app did not connect");
            return;
        }
        std::this_thread::sleep_for(2s);  // start-up work done
        auto measureIdle = [&](const std::string& label) {
            const Wakeups before = hollin.wakeups();
            const long ticksBefore = hollin.cpuTicks();
            const auto begin = Clock::now();
            hollin.idleWithDesktopApp(seconds);
            const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
            const Wakeups after = hollin.wakeups();
            state.counters["wakeups_per_s_main_" + label] = static_cast<double>(after.mainThread - before.mainThread) / wall;
            state.counters["wakeups_per_s_all_" + label] = static_cast<double>(after.allThreads - before.allThreads) / wall;
            state.counters["cpu_percent_" + label] = 100.0 * static_cast<double>(hollin.cpuTicks() - ticksBefore) /
                                                     static_cast<double>(sysconf(_SC_CLK_TCK)) / wall;
            return wall;
        };
        double wall = measureIdle("gui");
        if (!hollin.connectProduct(0)) {
            state.SkipWithError("connect failed");
            return;
        }
        std::this_thread::sleep_for(1s);
        wall += measureIdle("gui_and_product");
        state.SetIterationTime(wall);
    }
}
BENCHMARK(BM_HollinIdleWithDesktopApp)->Arg(60)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_HollinMemoryWithTenClients(benchmark::State& state) {
    for (auto _ : state) {
        RunningHollin hollin;
        if (!hollin.startAnswering()) {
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
        socket.send("connect", "", kAppConnect);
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
        if (!hollin.startAnswering()) {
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

// A runtime client sends 3000 version checks and never reads their results (0), or leaves right
// after sending them (1). Until the service drops what it holds for the client (the age bound of
// the held results, or the session's grace), the desktop app pings every 10 ms; the service's
// memory is sampled all the while.
void BM_HollinRuntimeClientThatNeverReads(benchmark::State& state) {
    const bool leaves = state.range(0) != 0;
    for (auto _ : state) {
        RunningHollin hollin;
        const std::string sender = "ipc://BenchRuntime1.0" + std::string(32, 'A');
        if (!hollin.startAnswering() || !hollin.connectDesktopApp() || !hollin.connectRuntimeClient(sender)) {
            state.SkipWithError("Hollin did not start or a client did not connect");
            return;
        }
        std::atomic<int> sent{0};
        auto flood = [&](const std::atomic<bool>& stop) {
            IPCSocket socket(nullptr, sender, IPCEndpointType::PairConnect, 0);
            socket.open();
            socket.setSendTimeout(1000);
            socket.connect(sender);
            for (int id = 0; id < 3000 && !stop; ++id) {
                if (socket.send("checkUpdateAvailable", sender, versionCheck(sender, id)).failed()) break;
                ++sent;
            }
            if (leaves) return;
            while (!stop) std::this_thread::sleep_for(10ms);
        };
        const std::string dropLine = leaves ? "Session of " + sender + " closed: " : "Runtime client " + sender;
        long peakKb = 0;
        double droppedAfterS = -1;
        auto desktopAppPings = [&] {
            std::vector<double> times;
            const auto begin = Clock::now();
            auto lastLook = begin;
            while (Clock::now() - begin < 45s) {
                std::optional<double> ms = hollin.desktopAppPingMs();
                if (!ms) return std::vector<double>{};
                times.push_back(*ms);
                peakKb = std::max(peakKb, hollin.statusKb("VmRSS"));
                if (Clock::now() - lastLook > 500ms) {
                    lastLook = Clock::now();
                    if (readHollinLog().find("held messages") != std::string::npos) {
                        droppedAfterS = std::chrono::duration<double>(Clock::now() - begin).count();
                        break;
                    }
                }
                std::this_thread::sleep_for(10ms);
            }
            return times;
        };
        reportTimes(state, measureBeside(flood, desktopAppPings), "app_ping_");
        const std::string log = readHollinLog();
        state.counters["requests_sent"] = sent.load();
        state.counters["rss_peak_MB"] = static_cast<double>(peakKb) / 1024;
        state.counters["dropped_after_s"] = droppedAfterS;
        state.counters["drop_lines"] = static_cast<double>(occurrences(log, "held messages"));
        state.counters["drop_lines_of_client"] = static_cast<double>(occurrences(log, dropLine));
    }
}
BENCHMARK(BM_HollinRuntimeClientThatNeverReads)->Apply(stayingAndLeavingPeer);

// A product's runtime session (a raw PAIR peer) sends 3000 version checks back to back, then reads
// every answer: all of them arrive, none fails.
void BM_HollinSessionBurstAnswered(benchmark::State& state) {
    constexpr int kRequests = 3000;
    for (auto _ : state) {
        RunningHollin hollin;
        const std::string sender = "ipc://BenchBurst1.0" + std::string(32, 'B');
        if (!hollin.startAnswering() || !hollin.connectRuntimeClient(sender)) {
            state.SkipWithError("Hollin did not start or the client did not connect");
            return;
        }
        ScriptedPeer session(sender, IPCEndpointType::PairConnect, sender);
        const auto begin = Clock::now();
        int failedSends = 0;
        for (int id = 0; id < kRequests; ++id)
            if (session.send("checkUpdateAvailable", versionCheck(sender, id), sender).failed()) ++failedSends;
        const double sentMs = milliseconds(Clock::now() - begin);
        std::vector<bool> answered(kRequests, false);
        int answers = 0;
        int duplicates = 0;
        while (answers < kRequests) {
            std::optional<IPCMessageData> message = session.next(10s);
            if (!message) break;
            if (message->messageType != "checkUpdateAvailableResponse") continue;
            const int id = message->payload.value("requestID", -1);
            if (id < 0 || id >= kRequests) continue;
            if (answered[static_cast<std::size_t>(id)]) {
                ++duplicates;
                continue;
            }
            answered[static_cast<std::size_t>(id)] = true;
            ++answers;
        }
        const double totalMs = milliseconds(Clock::now() - begin);
        state.SetIterationTime(totalMs / 1000);
        state.counters["answers"] = answers;
        state.counters["duplicates"] = duplicates;
        state.counters["failed_sends"] = failedSends;
        state.counters["sent_ms"] = sentMs;
        state.counters["all_answered_ms"] = totalMs;
    }
}
BENCHMARK(BM_HollinSessionBurstAnswered)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// 40 peers announce a 16 MiB message each and send all of it but the last byte.
void BM_HollinMemoryWithUnfinishedFrames(benchmark::State& state) {
    for (auto _ : state) {
        RunningHollin hollin;
        if (!hollin.startAnswering()) {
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
