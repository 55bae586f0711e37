// Envelope write+read of a typical 1 KB message, and a Pair round trip through two IPCSockets against
// raw nn_send/nn_recv on the same endpoint.
#include "ipc/IPCMessage.h"
#include "ipc/IPCSocket.h"
#include "ipc/PayloadRecords.h"

#include <benchmark/benchmark.h>
#include <nanomsg/nn.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

using namespace Brannor::Velk;

namespace {

// Needs static storage because the exit handler is a lambda without captures and reads it. The
// string was constructed before that handler is registered, so the handler runs before the string
// is destroyed.
std::string benchFolder;

// A private runtime folder, so the benchmark never touches the user's sockets; removed at exit.
void usePrivateRuntimeFolder() {
    // The initialiser of a function-local static runs once, so later calls keep the first folder
    // and register no second exit handler. If it throws, the next call tries again.
    static const bool done = [] {
        benchFolder = (std::filesystem::temp_directory_path() / "velk-bench-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it gets the writable buffer and
        // benchFolder then holds the real folder name.
        if (!::mkdtemp(benchFolder.data())) throw std::runtime_error("mkdtemp failed");
        ::setenv("XDG_RUNTIME_DIR", benchFolder.c_str(), 1);
        std::atexit([] {
            // The overload with an error code does not throw on a failed removal; an exception
            // leaving an exit handler would terminate the process.
            std::error_code ignored;
            std::filesystem::remove_all(benchFolder, ignored);
        });
        return true;
    }();
    (void)done;
}

// A content request as a runtime client sends it, padded to about 1 KB of envelope text.
IPCMessageData typicalMessage() {
    AtrionContentRequest request{"Brannor", "Atrion Studio", "Professional", "12.4.1", "de-DE", "subscription",
                                 "{6A1F2C3D-4B5E-6F70-8192-A3B4C5D6E7F8}",
                                 "ipc://AtrionStudio12.4.10123456789abcdef0123456789abcdef", 17};
    // 620 filler characters; the other fields and the envelope header supply the rest of the size.
    request.company += std::string(620, 'x');
    IPCMessageData message{request.senderID, "ipc://velk.service", "downloadAtrionContent",
                           *toJson(request, ProtocolVersion{})};
    return message;
}

void BM_EnvelopeWriteRead(benchmark::State& state) {
    const IPCMessageData message = typicalMessage();
    // Measured once before the timed loop, so that the extra serialisation does not enter the
    // result.
    state.counters["bytes"] = static_cast<double>(serializeIPCMessage(message).size());
    for (auto _ : state) {
        std::string text = serializeIPCMessage(message);
        std::optional<IPCMessageData> back = parseIPCMessage(text);
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(BM_EnvelopeWriteRead);

// Counts the messages that one socket hands over, so that a benchmark can compare the arrivals
// with its iterations.
class Counter final : public IIPCSocketMessageHandler {
public:
    ErrorCode handleMessage(const IPCMessageData& message) override {
        last = message.messageType;
        ++count;
        return {};
    }
    std::string last;
    long count = 0;
};

// The handlers are declared before the sockets that point at them, so they are constructed first
// and destroyed last.
struct SocketPair {
    SocketPair(const std::string& name)
        : service(&serviceSide, "ipc://" + name, IPCEndpointType::PairBind, 0),
          client(&clientSide, "ipc://" + name + "-client", IPCEndpointType::PairConnect, 0) {
        // The sockets are constructed already, but the folder has to be in place before the opens
        // below create anything in it.
        usePrivateRuntimeFolder();
        // The chain stops at the first failure. The service is opened before the client connects
        // to its address, and the time-outs keep a lost message from blocking a receive for good.
        if (service.open().failed() || client.open().failed() || client.connect(service.address()).failed() ||
            service.setReceiveTimeout(2000).failed() || client.setReceiveTimeout(2000).failed()) {
            throw std::runtime_error("socket set-up failed");
        }
    }
    Counter serviceSide, clientSide;
    IPCSocket service, client;
};

void BM_PairRoundTripIPCSocket(benchmark::State& state) {
    SocketPair pair("bench-pair");
    const IPCMessageData message = typicalMessage();
    for (auto _ : state) {
        pair.client.send(message.messageType, message.destinationID, message.payload);
        pair.service.receive();
        pair.service.send("downloadAtrionContentResponse", message.IPCSocketAddress, message.payload);
        pair.client.receive();
    }
    // Results inside the loop are ignored to keep it lean; a reply that did not arrive shows here
    // as a count below the iterations.
    if (pair.clientSide.count != static_cast<long>(state.iterations())) state.SkipWithError("messages lost");
}
BENCHMARK(BM_PairRoundTripIPCSocket);

void BM_PairRoundTripRawNanomsg(benchmark::State& state) {
    // The same endpoint and the same envelope bytes, sent and received without the layer.
    usePrivateRuntimeFolder();
    // Serialised once outside the loop, which therefore times the nanomsg calls and the buffer
    // release only.
    const std::string text = serializeIPCMessage(typicalMessage());
    NNSocket client(NNSocketKind::Pair, "ipc://bench-pair-client");
    NNSocket service(NNSocketKind::Pair, "ipc://bench-pair");
    if (service.create().failed() || service.bind().failed() || client.create().failed() ||
        client.connect(service.address()).failed()) {
        // SkipWithError only marks the run as failed, so the function has to return by itself.
        state.SkipWithError("socket set-up failed");
        return;
    }
    long received = 0;
    for (auto _ : state) {
        char* buffer = nullptr;
        // The extra byte sends the terminating null along with the text.
        nn_send(client.handle(), text.c_str(), text.size() + 1, 0);
        // With NN_MSG nanomsg allocates the buffer and the receiver owns it, so each successful
        // receive needs its nn_freemsg. After a failure there is nothing to free.
        if (nn_recv(service.handle(), &buffer, NN_MSG, 0) > 0) nn_freemsg(buffer);
        nn_send(service.handle(), text.c_str(), text.size() + 1, 0);
        if (nn_recv(client.handle(), &buffer, NN_MSG, 0) > 0) {
            nn_freemsg(buffer);
            ++received;
        }
    }
    if (received != static_cast<long>(state.iterations())) state.SkipWithError("messages lost");
}
BENCHMARK(BM_PairRoundTripRawNanomsg);

}  // namespace
