// A desktop app for the tests, as a process of its own: connects to "velk.gui.service", sends
// "connect", prints "connected" once "connectResponse" has arrived and then stays until killed.
// With --ping-first it starts as the real app does: pings every 200 ms until one is answered (a
// message sent while the service turns the connection away is lost), then connects. A socket
// that has no answer within a second is replaced: nanomsg's connecting side can be left with a
// dead connection of its own after it was turned away, and then never connects again.
#include "ipc/IPCAddress.h"
#include "ipc/IPCSocket.h"
#include "ipc/SleepForMilliseconds.h"

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>

using namespace Brannor::Velk;
using Clock = std::chrono::steady_clock;

namespace {

class Watcher final : public IIPCSocketMessageHandler {
public:
    ErrorCode handleMessage(const IPCMessageData& message) override {
        if (message.messageType == "connectResponse") connected = true;
        if (message.messageType == "pingRsp") answered = true;
        return {};
    }
    bool connected = false;
    bool answered = false;
};

std::unique_ptr<IPCSocket> connectedSocket(Watcher& watcher) {
    auto socket = std::make_unique<IPCSocket>(&watcher, "ipc://TestQorvanePeer", IPCEndpointType::PairConnect, 0);
    if (socket->open().failed() || socket->connect(guiServiceAddress()).failed()) return nullptr;
    socket->setSendTimeout(200);
    return socket;
}

}  // namespace

int main(int argc, char** argv) {
    spdlog::set_default_logger(spdlog::null_logger_mt("peer"));
    const bool pingFirst = argc > 1 && std::strcmp(argv[1], "--ping-first") == 0;
    Watcher watcher;
    std::unique_ptr<IPCSocket> socket = connectedSocket(watcher);
    if (!socket) return 2;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    auto socketSince = Clock::now();
    while (pingFirst && !watcher.answered && Clock::now() < deadline) {
        if (Clock::now() - socketSince > std::chrono::seconds(1)) {
            socket->closeNow();
            socket = connectedSocket(watcher);
            if (!socket) return 2;
            socketSince = Clock::now();
        }
        socket->send("ping", "", nullptr);
        const auto next = Clock::now() + std::chrono::milliseconds(200);
        while (!watcher.answered && Clock::now() < next) socket->receive();
    }
    if (pingFirst && !watcher.answered) return 5;
    socket->setSendTimeout(10000);
    if (socket->send("connect", "", {{"protocolVersion", 1}, {"minProtocolVersion", 1}}).failed()) return 3;
    while (!watcher.connected && Clock::now() < deadline) socket->receive();
    if (!watcher.connected) return 4;
    std::cout << "connected" << std::endl;
    // Stays without reading until the test kills it.
    while (true) sleepForMilliseconds(1000);
}
