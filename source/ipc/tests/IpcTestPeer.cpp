// A second process for the socket tests: it speaks through the same socket layer as the tests.
//   pair-echo <own address> bind|connect  answers every message with "<type>Response" until "quit"
//   rep-serve <address> <count>           answers <count> requests on a Rep socket
//   req <own address> <service address> <type> <payload JSON>
//                                         sends one request and prints "reply <type> <payload>"
//   bind-hold <address>                   binds a Pair socket and keeps it until killed
#include "ipc/IPCSocket.h"
#include "ipc/SleepForMilliseconds.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

using namespace Brannor::Velk;

namespace {

// Only stores the messages and reports success; the code that called receive() works through them
// afterwards.
class Collector final : public IIPCSocketMessageHandler {
public:
    ErrorCode handleMessage(const IPCMessageData& message) override {
        messages.push_back(message);
        return {};
    }
    std::vector<IPCMessageData> messages;
};

// Writes to stdout, where the parent process reads, and returns the exit code for a failed call.
// std::endl flushes, which matters because output to a pipe is otherwise held back in a buffer.
int fail(const std::string& what, const ErrorCode& error) {
    std::cout << "error " << what << " " << error.toString() << std::endl;
    return 1;
}

// Limits the life of a peer whose test never finishes. It is checked between receives, so a loop
// can run past 20 seconds by the length of one receive.
bool timedOut(std::chrono::steady_clock::time_point start) {
    return std::chrono::steady_clock::now() - start > std::chrono::seconds(20);
}

// The exit code is 0 after "quit", 1 when a socket call fails and 2 when the time limit passes.
int pairEcho(const std::string& address, bool bind) {
    Collector collector;
    IPCSocket socket(&collector, address, bind ? IPCEndpointType::PairBind : IPCEndpointType::PairConnect, 0);
    if (ErrorCode e = socket.open(); e.failed()) return fail("open", e);
    if (!bind) {
        if (ErrorCode e = socket.connect(); e.failed()) return fail("connect", e);
    }
    // Printed only once open and connect have succeeded, so the parent can wait for this line
    // before it goes on.
    std::cout << "ready" << std::endl;
    const auto start = std::chrono::steady_clock::now();
    while (!timedOut(start)) {
        if (ErrorCode e = socket.receive(); e.failed()) return fail("receive", e);
        // A "ping" is answered with "pingResponse", addressed to its sender and with the same
        // payload. "quit" leaves at once, so messages collected behind it get no answer.
        for (const IPCMessageData& m : collector.messages) {
            if (m.messageType == "quit") return 0;
            if (ErrorCode e = socket.send(m.messageType + "Response", m.IPCSocketAddress, m.payload); e.failed()) {
                return fail("send", e);
            }
        }
        // Without this the next round would answer the same messages again.
        collector.messages.clear();
    }
    return 2;
}

class Answerer final : public IIPCSocketMessageHandler {
public:
    explicit Answerer(IPCSocket& socket) : socket_(socket) {}
    ErrorCode handleMessage(const IPCMessageData& m) override {
        // Counted before the send, so a request whose reply fails counts too; the failed send then
        // becomes the handler's result.
        ++answered;
        return socket_.send(m.messageType + "Response", m.IPCSocketAddress, m.payload);
    }
    int answered = 0;

private:
    // Not owned; the socket has to outlive this object.
    IPCSocket& socket_;
};

int repServe(const std::string& address, int count) {
    // Socket and answerer need each other, so the socket starts without a handler and gets it
    // before open(), when no request can arrive yet.
    IPCSocket socket(nullptr, address, IPCEndpointType::Rep, 0);
    Answerer answerer(socket);
    socket.setHandler(&answerer);
    if (ErrorCode e = socket.open(); e.failed()) return fail("open", e);
    std::cout << "ready" << std::endl;
    const auto start = std::chrono::steady_clock::now();
    while (answerer.answered < count && !timedOut(start)) {
        if (ErrorCode e = socket.receive(); e.failed()) return fail("receive", e);
    }
    // One receive can hand over several queued requests, so answered may pass count; that gives 2,
    // as running out of time does.
    return answerer.answered == count ? 0 : 2;
}

int request(const std::string& own, const std::string& service, const std::string& type, const std::string& payload) {
    Collector collector;
    IPCSocket socket(&collector, own, IPCEndpointType::Req, 0);
    if (ErrorCode e = socket.open(); e.failed()) return fail("open", e);
    if (ErrorCode e = socket.connect(service); e.failed()) return fail("connect", e);
    // Gives the service ten seconds to answer instead of the short default.
    if (ErrorCode e = socket.setReceiveTimeout(10000); e.failed()) return fail("timeout", e);
    // The argument has to be JSON text, so a plain string needs its own quotes inside it.
    if (ErrorCode e = socket.send(type, service, nlohmann::json::parse(payload)); e.failed()) return fail("send", e);
    if (ErrorCode e = socket.receive(); e.failed()) return fail("receive", e);
    // A receive that times out is a success, so only the empty list shows that no reply came.
    if (collector.messages.empty()) return fail("receive", ErrorCode{});
    const IPCMessageData& reply = collector.messages.front();
    std::cout << "reply " << reply.messageType << " " << reply.payload.dump() << std::endl;
    return 0;
}

int bindHold(const std::string& address) {
    IPCSocket socket(nullptr, address, IPCEndpointType::PairBind, 0);
    if (ErrorCode e = socket.open(); e.failed()) return fail("open", e);
    std::cout << "ready" << std::endl;
    // Keeps the address bound for at most 30 seconds, so a process that nobody kills still ends by
    // itself.
    sleepForMilliseconds(30000);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // stdout carries the protocol with the test; log lines go to stderr.
    spdlog::set_default_logger(spdlog::stderr_color_mt("peer"));
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "pair-echo") return pairEcho(args[1], false);
    // Any third argument other than "bind" means connect, as does leaving it out.
    if (args.size() == 3 && args[0] == "pair-echo") return pairEcho(args[1], args[2] == "bind");
    if (args.size() == 3 && args[0] == "rep-serve") return repServe(args[1], std::stoi(args[2]));
    if (args.size() == 5 && args[0] == "req") return request(args[1], args[2], args[3], args[4]);
    if (args.size() == 2 && args[0] == "bind-hold") return bindHold(args[1]);
    std::cerr << "unknown arguments\n";
    return 64;
}
