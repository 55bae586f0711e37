// The service's side of "velk.update.helper" as a test scripts it: holds the service's
// single-instance lock, takes one shutdown request, records it and answers as told.
//   pellock_service_peer SCRIPT RECORD_FILE
// SCRIPT: done | cancelled | other-then-done | silent (never answers) | no-socket (lock only).
// Writes "ready" to stdout once listening and runs until its stdin ends.

#include "foundation/FileHelpers.h"
#include "foundation/IPlatformSupport.h"
#include "ipc/IPCAddress.h"
#include "ipc/IPCSocket.h"
#include "ipc/PayloadRecords.h"

#include <cstdio>
#include <optional>
#include <poll.h>
#include <string>
#include <unistd.h>

using namespace Brannor::Velk;

namespace {

class Recorder final : public IIPCSocketMessageHandler {
public:
    ErrorCode handleMessage(const IPCMessageData& message) override {
        if (message.messageType != "requestShutdownForInstallation") return {};
        request = fromJson<ShutdownForInstallationRequest>(message.payload, ProtocolVersion{0, 1});
        if (!request) request = ShutdownForInstallationRequest{"<unreadable>", {}, false};
        return {};
    }
    std::optional<ShutdownForInstallationRequest> request;
};

bool stdinOpen() {
    pollfd fd{0, POLLIN, 0};
    if (::poll(&fd, 1, 0) <= 0) return true;
    char c;
    return ::read(0, &c, 1) > 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string script = argv[1];
    const std::string recordFile = argv[2];
    const auto lock = getPlatformSupport().createSingleInstanceLocker("Hollin");
    if (!lock->isFirstInstance() || lock->lockError().failed()) return 3;

    Recorder recorder;
    IPCSocket socket(&recorder, updateHelperAddress(), IPCEndpointType::PairBind, 0);
    if (script != "no-socket" && socket.open().failed()) return 4;
    std::printf("ready\n");
    std::fflush(stdout);

    bool recorded = false;
    while (stdinOpen()) {
        if (script == "no-socket") {
            ::usleep(20000);
            continue;
        }
        (void)socket.receive();
        if (!recorder.request || recorded) continue;
        const ShutdownForInstallationRequest& request = *recorder.request;
        // Recorded before the answer: the test may act on the request having arrived.
        (void)writeStringToFile("module=" + request.module + "\ntitle=" + request.title +
                                    "\nclients=" + (request.shutdownVelkClients ? "1" : "0") + "\n",
                                recordFile);
        if (script == "other-then-done") {
            (void)socket.send("showMinimumVersionWarning", updateHelperAddress(), nullptr);
            (void)socket.send("shutdownForInstallationDone", updateHelperAddress(), nullptr);
        } else if (script == "done") {
            (void)socket.send("shutdownForInstallationDone", updateHelperAddress(), nullptr);
        } else if (script == "cancelled") {
            (void)socket.send("shutdownForInstallationCancelled", updateHelperAddress(), nullptr);
        }
        recorded = true;
    }
    return 0;
}
