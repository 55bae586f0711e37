// The real service's desktop-app endpoint against peers that do not behave: thousands that connect,
// ping and leave, and one that pings without ever reading. A desktop app after them is served at
// once, and the log says what happened in a few lines, not one per message.
#include "ChildProcess.h"
#include "OfflineHollinTest.h"
#include "RawPeer.h"

#include "ipc/IPCMessage.h"
#include "ipc/service/VelkServiceGuiSocket.h"

#include <sstream>

namespace Brannor::Velk::Testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const nlohmann::json kConnect = {{"protocolVersion", 1}, {"minProtocolVersion", 1}};

std::string rawMessage(const std::string& sender, const std::string& type, const nlohmann::json& payload) {
    return serializeIPCEnvelope(sender, "", type, payload) + '\0';
}

// The service's lines about the desktop-app link, for a failure's message.
std::string linkLines() {
    std::istringstream log(readHollinLog());
    std::string lines;
    for (std::string line; std::getline(log, line);)
        if (line.find("Desktop") != std::string::npos || line.find("GUI") != std::string::npos ||
            line.find("QorvanePeer") != std::string::npos)
            lines += line + "\n";
    return lines;
}

class DesktopAppLinkProcessTest : public OfflineHollinTest {
protected:
    // A desktop app in a process of its own, as the real one: connects and is answered. How long
    // until its "connectResponse", or nothing within the limit.
    std::optional<Clock::duration> desktopAppServedWithin(std::chrono::seconds limit) {
        const auto start = Clock::now();
        ChildProcess app(buildPath("source/ipc/service/tests/ipcservice_gui_peer"), {"--ping-first"});
        if (!app.started() || app.readLine(limit) != "connected") return std::nullopt;
        return Clock::now() - start;
    }
};

TEST_F(DesktopAppLinkProcessTest, HitAndRunPeersDoNotLockTheDesktopAppOut) {
    auto service = startRunning();
    // The second round comes after an app that was connected has left.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Each one connects, pings and is gone before the answer; many leave while nanomsg is
        // still setting their connection up.
        const std::string ping = rawMessage("ipc://TestHitAndRun", "ping", nullptr);
        for (int peer = 0; peer < 3000; ++peer) {
            RawPeer hitAndRun(guiServiceAddress(), kPairProtocol);
            // A connect may come while the endpoint is bound anew.
            if (hitAndRun.valid()) hitAndRun.sendMessage(ping);
        }
        const std::optional<Clock::duration> served = desktopAppServedWithin(8s);
        ASSERT_TRUE(served) << "locked out\n" << linkLines();
        EXPECT_LT(*served, 5s) << linkLines();
        RecordProperty("served_after_burst_ms_" + std::to_string(round),
                       std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(*served).count()));
        expectPingAnswered();
    }
}

TEST_F(DesktopAppLinkProcessTest, DesktopAppPingingWithoutReadingWritesNoLinePerPing) {
    auto service = startRunning();
    constexpr int kPings = 20000;
    {
        RawPeer app(guiServiceAddress(), kPairProtocol);
        ASSERT_TRUE(app.valid());
        ASSERT_TRUE(app.sendMessage(rawMessage("ipc://TestDeafQorvane", "connect", kConnect)));
        // Many more answers than its socket takes, and it reads none of them.
        const std::string ping = rawMessage("ipc://TestDeafQorvane", "ping", nullptr);
        for (int i = 0; i < kPings; ++i) ASSERT_TRUE(app.sendMessage(ping));
        ASSERT_TRUE(waitUntil([] { return countOf(readHollinLog(), "ping received: from ipc://TestDeafQorvane") >=
                                          static_cast<std::size_t>(kPings); },
                              kLimit));
        expectPingAnswered();
        const std::string log = readHollinLog();
        EXPECT_EQ(countOf(log, "nn_send"), 0u);
        EXPECT_EQ(countOf(log, "Problem sending IPC message"), 0u);
        EXPECT_EQ(countOf(log, "taken for gone"), 0u) << "a peer that is not reading now is not gone yet";
    }
    // It has gone with its answers unread: they are dropped, once, in one line.
    ASSERT_TRUE(waitUntil([] { return logHas("Desktop app has had no connection for"); }, kLimit));
    const std::string log = readHollinLog();
    EXPECT_EQ(countOf(log, "taken for gone"), 1u);
    EXPECT_EQ(countOf(log, "nn_send"), 0u);
    const std::optional<Clock::duration> served = desktopAppServedWithin(10s);
    ASSERT_TRUE(served);
    EXPECT_LT(*served, 5s);
}

}  // namespace
}  // namespace Brannor::Velk::Testing
