// A runtime client for the tests, as a process of its own: connects to its session endpoint (the
// address given), sends one "checkUpdateAvailable", prints "sent" and then stays until killed
// without reading.
#include "ipc/IPCSocket.h"
#include "ipc/SleepForMilliseconds.h"

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <iostream>

using namespace Brannor::Velk;

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    spdlog::set_default_logger(spdlog::null_logger_mt("peer"));
    const std::string address = argv[1];
    IPCSocket socket(nullptr, address, IPCEndpointType::PairConnect, 0);
    if (socket.open().failed() || socket.connect(address).failed()) return 2;
    const nlohmann::json request = {{"platform", "linux"}, {"version", "1.0"}, {"value", "{guid}"},
                                    {"requestID", 1},      {"senderID", address}};
    if (socket.send("checkUpdateAvailable", address, request).failed()) return 3;
    std::cout << "sent" << std::endl;
    while (true) sleepForMilliseconds(1000);
}
