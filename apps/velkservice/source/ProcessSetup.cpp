#include "ProcessSetup.h"

#include "foundation/MainLoopWakeup.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace Brannor::Velk {
namespace {

std::atomic<bool> stopRequested{false};

// The loop may be waiting for a long time: the wake-up ends its wait.
extern "C" void onStopSignal(int) {
    stopRequested.store(true);
    wakeMainLoop();
}

}  // namespace

void detachFromTerminal() {
    std::signal(SIGPIPE, SIG_IGN);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) return;
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    if (null > 2) ::close(null);
}

void installStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

bool isStopRequested() { return stopRequested.load(); }

}  // namespace Brannor::Velk
