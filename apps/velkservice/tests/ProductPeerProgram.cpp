// A product client for the tests, as a process of its own: sends "connect" on "velk.service" with
// the sender ID given, connects its session socket once the answer has come, prints "connected"
// and then stays until killed, never saying "disconnect".
#include "ipc/IPCAddress.h"
#include "ipc/IPCSocket.h"
#include "ipc/PayloadRecords.h"
#include "ipc/SleepForMilliseconds.h"

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <unistd.h>

using namespace Brannor::Velk;

namespace {

class ConnectWatcher final : public IIPCSocketMessageHandler {
public:
    ErrorCode handleMessage(const IPCMessageData& message) override {
        if (message.messageType == "connectResponse")
            answer = fromJson<ConnectResponse>(message.payload, ProtocolVersion{0, 1});
        return {};
    }
    std::optional<ConnectResponse> answer;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    spdlog::set_default_logger(spdlog::null_logger_mt("peer"));
    const std::string sender = argv[1];
    ClientConnectionData data;
    data.clientAppID = "PeerProduct";
    data.senderID = sender;
    data.applicationName = "Peer Product";
    data.applicationVersion = "1.0";
    data.allowMultipleInstances = true;
    data.processID = static_cast<std::int32_t>(::getpid());
    data.clientType = kProductClientType;
    const std::optional<nlohmann::json> payload = toJson(data, ProtocolVersion{0, 1});
    if (!payload) return 2;

    ConnectWatcher watcher;
    IPCSocket requests(&watcher, sender, IPCEndpointType::Req, 0);
    if (requests.open().failed() || requests.connect(serviceAddress()).failed()) return 3;
    if (requests.send("connect", serviceAddress(), *payload).failed()) return 4;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!watcher.answer && std::chrono::steady_clock::now() < deadline) requests.receive();
    if (!watcher.answer || !watcher.answer->connectionSuccesful) return 5;

    IPCSocket session(nullptr, sender, IPCEndpointType::PairConnect, 0);
    if (session.open().failed() || session.connect(sender).failed()) return 6;
    std::cout << "connected" << std::endl;
    while (true) sleepForMilliseconds(1000);
}
