// The real service process: the time from exec to a request socket that answers, "ping" answer
// times with 1 and 50 connected clients and after idle seconds, idle CPU and wake-ups with a desktop
// app connected, memory with 10 clients and with peers that never finish a frame, answer times
// beside peers that do not read or leave, a runtime client that never reads 3000 results, and a
// burst of 3000 requests over one session; the answer times of background work against the
// stand-in of the online services; sessions ending together and clients right after a connect
// flood. Starts the Hollin found under BRANNOR_PROGRAM_ROOT (else the build's staged one); run it
// inside scripts/with-secret-service.
#include "ChildProcess.h"
#include "HollinProcess.h"
#include "RawPeer.h"
#include "RuntimeClientPeer.h"
#include "ServiceTestSupport.h"
#include "SessionClients.h"
#include "StandinProcess.h"
#include "TempEnvironment.h"
#include "account/ServerHostSettings.h"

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
#include <mutex>
#include <sched.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace Brannor::Velk::Testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string hollinFromEnvironment() {
    const char* root = std::getenv("BRANNOR_PROGRAM_ROOT");
    return (root && *root ? std::string(root) : buildPath("programs")) + "/Brannor/Qorvane/Hollin";
}

// Read at start, before any TempEnvironment points the variable at its own folder.
const std::string kHollinProgram = hollinFromEnvironment();

const nlohmann::json kAppConnect = {{"protocolVersion", 1}, {"minProtocolVersion", 1}};

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double millisecondsSince(Clock::time_point start) { return milliseconds(Clock::now() - start); }

// The value at the share of the sorted values (the nearest rank); -1 without values.
double percentile(std::vector<double> values, double share) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

double median(std::vector<double> values) { return percentile(std::move(values), 0.5); }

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

    // Its private environment, for settings of a benchmark's own before the start.
    TempEnvironment& environment() { return env_; }

    bool start() {
        process_ = std::make_unique<ChildProcess>(kHollinProgram);
        return process_->started();
    }
    int pid() const { return process_->pid(); }
    // SIGKILL, before the benchmark's own peers go.
    void kill() { process_->kill(); }

    // Started and answering a ping within the limit.
    bool startAnswering() { return start() && waitUntilAnswering(30s); }

    // Pings from a new REQ peer until the answer comes; the time from the call.
    std::optional<Clock::duration> waitUntilAnswering(std::chrono::seconds limit) {
        const auto begin = Clock::now();
        const std::string file = socketFilePath(serviceAddress(), runtimeFolder()).value_or("");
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
                return millisecondsSince(begin);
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
        times.push_back(millisecondsSince(begin));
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
            afterIdle.push_back(millisecondsSince(begin));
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
        const double ms = millisecondsSince(begin);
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
        const std::string dropLine = leaves ? "Session of " + sender + " closed: "
                                            : "Runtime client " + sender + " does not take its results";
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
                    if (logHas("held messages")) {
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
        state.counters["drop_lines"] = static_cast<double>(countOf(log, "held messages"));
        state.counters["drop_lines_of_client"] = static_cast<double>(countOf(log, dropLine));
    }
}
BENCHMARK(BM_HollinRuntimeClientThatNeverReads)->Apply(stayingAndLeavingPeer);

// The answers a session peer has received, by request.
class AnswerCounter final : public IIPCSocketMessageHandler {
public:
    explicit AnswerCounter(int requests) : answered_(static_cast<std::size_t>(requests), false) {}
    ErrorCode handleMessage(const IPCMessageData& message) override {
        if (message.messageType != "checkUpdateAvailableResponse") return {};
        const int id = message.payload.value("requestID", -1);
        if (id < 0 || id >= static_cast<int>(answered_.size())) return {};
        if (answered_[static_cast<std::size_t>(id)])
            ++duplicates;
        else
            ++answers;
        answered_[static_cast<std::size_t>(id)] = true;
        return {};
    }
    int answers = 0;
    int duplicates = 0;

private:
    std::vector<bool> answered_;
};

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
        AnswerCounter counter(kRequests);
        IPCSocket session(&counter, sender, IPCEndpointType::PairConnect, 0);
        session.open();
        session.setSendTimeout(1000);
        session.connect(sender);
        const auto begin = Clock::now();
        int failedSends = 0;
        for (int id = 0; id < kRequests && failedSends < 10; ++id)
            if (session.send("checkUpdateAvailable", sender, versionCheck(sender, id)).failed()) ++failedSends;
        const double sentMs = millisecondsSince(begin);
        auto lastAnswer = Clock::now();
        while (counter.answers < kRequests && Clock::now() - lastAnswer < 10s) {
            const int before = counter.answers;
            session.receive();
            if (counter.answers != before) lastAnswer = Clock::now();
        }
        const double totalMs = milliseconds(lastAnswer - begin);
        state.SetIterationTime(totalMs / 1000);
        state.counters["answers"] = counter.answers;
        state.counters["duplicates"] = counter.duplicates;
        state.counters["failed_sends"] = failedSends;
        state.counters["sent_ms"] = sentMs;
        state.counters["all_answered_ms"] = counter.answers == kRequests ? totalMs : -1;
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

// ---- Answer times of background work ----

double medianPingMs(ScriptedPeer& peer, int rounds) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        peer.send("ping", nullptr, serviceAddress());
        if (!peer.next(std::chrono::seconds(5))) return -1;
        times.push_back(millisecondsSince(start));
    }
    return median(std::move(times));
}

// Latencies of one kind of answer: quantiles, and how many fall in each band. An answer that
// waits for the loop's busy pass shows up 100 ms late.
void reportLatencies(benchmark::State& state, const std::string& kind, const std::vector<double>& times) {
    if (times.empty()) {
        state.SkipWithError((kind + ": no answers").c_str());
        return;
    }
    state.counters[kind + "_answers"] = static_cast<double>(times.size());
    state.counters[kind + "_p50_ms"] = percentile(times, 0.5);
    state.counters[kind + "_p90_ms"] = percentile(times, 0.9);
    state.counters[kind + "_p99_ms"] = percentile(times, 0.99);
    state.counters[kind + "_max_ms"] = percentile(times, 1.0);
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
        RunningHollin hollin;
        std::string error;
        const std::unique_ptr<StandinProcess> standin = StandinProcess::start(error);
        if (!standin) {
            state.SkipWithError(error.c_str());
            return;
        }
        TempEnvironment& env = hollin.environment();
        env.setVariable(kDiscoveryTemplateVariable, standin->discoveryTemplate());
        env.setVariable(kProbeHostVariable, standin->probeHost());
        env.setVariable(kExtraCaFileVariable, StandinProcess::caFile());
        std::filesystem::create_directories(env.dataHome() + "/Brannor/Qorvane");
        std::ofstream(env.dataHome() + "/Brannor/Qorvane/settings.json")
            << R"({"environmentType":"production","exitPeriodKeepAlive":60})";
        if (!hollin.startAnswering() || !hollin.connectDesktopApp() || !hollin.connectProduct(1)) {
            state.SkipWithError("Hollin did not start or a client did not connect");
            return;
        }

        ScriptedPeer probe(indexedSender("BenchProbe", 0), IPCEndpointType::Req, serviceAddress());
        state.counters["ping_median_ms"] = medianPingMs(probe, 1000);
        std::vector<double> afterIdle;
        for (int round = 0; round < 5; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            afterIdle.push_back(medianPingMs(probe, 1));
        }
        state.counters["ping_after_idle_median_ms"] = median(afterIdle);
        if (state.range(0) == 1 && !pinToOneCpu(hollin.pid())) {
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
        hollin.kill();
    }
}
BENCHMARK(HollinAnswerTimes)->ArgName("service_on_one_cpu")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- Sessions ending together, and clients right after a connect flood ----

// The velk.service ping of another client while 50 products leave together, as the libraries
// leave: "disconnect", its answer, then the session socket closes. Five rounds. A probe pings back
// to back; the pings that start from the first "disconnect" until 100 ms after the last socket has
// closed count, each as the pings of a client that asks every millisecond would have waited (a
// ping held 2 s stands for 2000 of them: one blocked answer is not one sample among hundreds).
void HollinPingWhileProductsLeaveTogether(benchmark::State& state) {
    constexpr int kProducts = 50;
    for (auto _ : state) {
        RunningHollin hollin;
        if (!hollin.startAnswering()) {
            state.SkipWithError("Hollin did not start");
            return;
        }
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
        state.counters["ping_p50_ms_50_leaving"] = percentile(waits, 0.50);
        state.counters["ping_p90_ms_50_leaving"] = percentile(waits, 0.90);
        state.counters["ping_p99_ms_50_leaving"] = percentile(waits, 0.99);
        state.counters["ping_max_ms_50_leaving"] = percentile(waits, 1.0);
    }
}
BENCHMARK(HollinPingWhileProductsLeaveTogether)->Iterations(1)->Unit(benchmark::kSecond);

// A product and a runtime client right after 700 connects with fresh sender IDs from one REQ
// socket: the time until the connect of each is accepted, retrying a refused one every 10 ms, and
// until the runtime client's first version check is answered on its session.
void HollinServesClientsAfterAConnectFlood(benchmark::State& state) {
    for (auto _ : state) {
        RunningHollin hollin;
        if (!hollin.startAnswering()) {
            state.SkipWithError("Hollin did not start");
            return;
        }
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
