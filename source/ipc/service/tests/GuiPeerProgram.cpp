// A desktop app for the tests, as a process of its own: connects to "velk.gui.service", sends
// "connect", prints "connected" once "connectResponse" has arrived and then stays until killed.
#include "ipc/IPCAddress.h"
#include "ipc/IPCSocket.h"
#include "ipc/SleepForMilliseconds.h"

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <iostream>

using namespace Brannor::Velk;

namespace {

class ConnectWatcher final : public IIPCSocketMessageHandler {
public:
    ErrorCode handleMessage(const IPCMessageData& message) override {
        if (message.messageType == "connectResponse") connected = true;
        return {};
    }
    bool connected = false;
};

}  // namespace

int main() {
    spdlog::set_default_logger(spdlog::null_logger_mt("peer"));
    ConnectWatcher watcher;
    IPCSocket socket(&watcher, "ipc://TestQorvanePeer", IPCEndpointType::PairConnect, 0);
    if (socket.open().failed() || socket.connect(guiServiceAddress()).failed()) return 2;
    if (socket.send("connect", "", {{"protocolVersion", 1}, {"minProtocolVersion", 1}}).failed()) return 3;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!watcher.connected && std::chrono::steady_clock::now() < deadline) socket.receive();
    if (!watcher.connected) return 4;
    std::cout << "connected" << std::endl;
    // Stays without reading until the test kills it.
    while (true) sleepForMilliseconds(1000);
}
