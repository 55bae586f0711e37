// Figures of the real service process: start-up, ping round trips, idle CPU and memory.
#include "HollinProcess.h"
#include "ServiceTestSupport.h"
#include "TempEnvironment.h"
#include "ipc/IPCAddress.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <sstream>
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

}  // namespace
}  // namespace Brannor::Velk::Testing
