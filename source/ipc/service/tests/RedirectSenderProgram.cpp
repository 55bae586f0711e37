// A desktop app started for the custom URI scheme, as a process of its own: hands its argument
// over to "redirect", prints "sent" or "failed" and ends.
#include "ipc/service/ProtocolHandlerReceiverSocket.h"

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <iostream>

using namespace Brannor::Velk;

int main(int argc, char** argv) {
    spdlog::set_default_logger(spdlog::null_logger_mt("sender"));
    if (argc != 2) return 2;
    const bool sent = !sendProtocolHandlerUri(argv[1]).failed();
    std::cout << (sent ? "sent" : "failed") << std::endl;
    return sent ? 0 : 1;
}
