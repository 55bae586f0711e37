// The real service started through the library by hosts that treat their children roughly: the
// service runs on, and is no child of the host.
#include "CorlinTestSupport.h"
#include "ProgramProcesses.h"
#include "RealServiceStaging.h"

#include "foundation/LinuxSingleInstanceLocker.h"

#include <algorithm>
#include <csignal>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;
using namespace std::chrono_literals;

namespace {

class CorlinDetachedServiceTest : public CorlinLibraryTest {
protected:
    CorlinDetachedServiceTest() {
        // Nothing leaves the machine; the service stays a minute after its last client.
        env.setVariable("BRANNOR_VELK_PROBE_HOST", "127.0.0.1:9");
        env.setVariable("BRANNOR_VELK_DISCOVERY_TEMPLATE", "https://#{env}.localhost:9/rest/");
        servicePath = stageRealService(env, HOLLIN_PROGRAM);
    }
    ~CorlinDetachedServiceTest() override { stopServices(); }

    void stopServices() { stopRealServices(servicePath); }

    std::string servicePath;
};

// The host's lines up to the first that begins with prefix (that one included).
std::vector<std::string> linesUntil(PeerProcess& host, const std::string& prefix) {
    std::vector<std::string> lines;
    while (std::optional<std::string> line = host.readLine(90s)) {
        lines.push_back(*line);
        if (line->rfind(prefix, 0) == 0) break;
    }
    return lines;
}

int numberAfter(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const auto& line : lines)
        if (line.rfind(prefix, 0) == 0) return std::atoi(line.c_str() + prefix.size());
    return -1;
}

}  // namespace

TEST_F(CorlinDetachedServiceTest, HostsThatReapEveryChildOrIgnoreSigchldNeverMeetTheService) {
    for (const std::string behaviour : {"reapall", "ignorechld"}) {
        ASSERT_FALSE(isSingleInstanceLockHeld("Hollin")) << behaviour;
        const std::string go = env.root() + "/go-" + behaviour;
        auto host = startHost({behaviour, "pid", "threads", "create", "0", "log", "Product", "1.0", "1", "false",
                               "open", "0", "waitfile", go, "open", "0", "release", "0", "threads"});
        std::vector<std::string> lines = linesUntil(*host, "create 0 ");
        const int hostPid = numberAfter(lines, "pid ");
        ASSERT_GT(hostPid, 0) << behaviour;
        ASSERT_FALSE(lines.empty());
        ASSERT_EQ(0u, lines.back().rfind("create 0 ok", 0)) << behaviour << ": " << lines.back();

        const std::vector<int> services = processesOfProgram(servicePath);
        ASSERT_EQ(1u, services.size()) << behaviour;
        const int service = services.front();
        const std::optional<ProcessStat> stat = processStat(service);
        ASSERT_TRUE(stat) << behaviour;
        EXPECT_NE(hostPid, stat->parent) << behaviour << ": the service is a child of the host";
        EXPECT_EQ(service, stat->session) << behaviour;  // a session of its own

        writeFile(go, "");
        const HostRun run = finish(*host);
        lines.insert(lines.end(), run.lines.begin(), run.lines.end());
        // It served the host all along, and the host never reaped it.
        EXPECT_EQ(2, std::count(lines.begin(), lines.end(), "open 0 0")) << behaviour;
        EXPECT_EQ(0, std::count(lines.begin(), lines.end(), "reaped " + std::to_string(service))) << behaviour;
        // Nothing of the library is left waiting in the host for the service.
        const auto threads = [&](int nth) {
            int seen = 0;
            for (const auto& line : lines)
                if (line.rfind("threads ", 0) == 0 && seen++ == nth) return std::atoi(line.c_str() + 8);
            return -1;
        };
        EXPECT_EQ(threads(0), threads(1)) << behaviour;
        // The host has ended; the service runs on.
        EXPECT_EQ(0, ::kill(service, 0)) << behaviour;
        EXPECT_TRUE(isSingleInstanceLockHeld("Hollin")) << behaviour;
        const std::optional<ProcessStat> after = processStat(service);
        ASSERT_TRUE(after) << behaviour;
        EXPECT_NE('Z', after->state) << behaviour;
        stopServices();
    }
}
