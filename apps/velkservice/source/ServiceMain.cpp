/*
 * Turns the command line into an exit code by printing the usage, waiting for one redirect URI or
 * running the service. A service start takes the single-instance lock, leaves the terminal, builds
 * the provider and then the application on top of it. The application uses the provider, so every
 * way out destroys the application first.
 */
#include "ServiceMain.h"

#include "CommandLine.h"
#include "LicenseServerAppServiceProvider.h"
#include "ProcessSetup.h"
#include "VelkServiceApp.h"
#include "foundation/IPlatformSupport.h"
#include "ipc/PollDescriptors.h"
#include "ipc/SleepForMilliseconds.h"
#include "ipc/service/OpenFileLimit.h"
#include "ipc/service/ProtocolHandlerReceiverSocket.h"
#include "ipc/service/UriForLog.h"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <iostream>

namespace Brannor::Velk {
namespace {

// Logs what the redirect test receives, without its query.
class DummyProtocolHandlerSocketCallback final : public IProtocolHandlerSocketCallback {
public:
    void onProtocolHandlerUri(const std::string& uri) override {
        spdlog::info("Protocol handler callback received: {}", uriForLog(uri));
    }
};

}  // namespace

int runWithArguments(const std::vector<std::string>& arguments) {
    CommandLineOptions options;
    std::string errorOutput;
    parseCommandLine(arguments, options, errorOutput);
    // Error text does not end the program: the mode in the options still decides what runs.
    if (!errorOutput.empty()) std::cerr << errorOutput << std::flush;
    switch (options.mode) {
    case RunMode::Usage:
        std::cerr << kUsageText << std::flush;
        return 0;
    case RunMode::RedirectTest:
        return runRedirectTest();
    case RunMode::Service:
        break;
    }
    return runService(options.delayOnExitMs);
}

// Returns 0 after an orderly end, 1 when another instance runs, 2 when the lock or the start
// fails, and 3 when the main loop or the shutdown fails.
int runService(std::int32_t delayOnExitMs) {
    raiseOpenFileLimit();
    std::unique_ptr<ISingleInstanceLocker> locker = getPlatformSupport().createSingleInstanceLocker("Hollin");
    if (locker && !locker->isFirstInstance()) {
        std::cerr << "There's another instance of this application running. Exiting\n" << std::flush;
        return 1;
    }
    // Without the lock a second service could run beside this one (the runtime folder failed its
    // checks, so there would be no sockets either): no start at all.
    if (locker) {
        if (ErrorCode failure = locker->lockError(); failure.failed()) {
            std::cerr << "Cannot take the single-instance lock: " << failure.toString() << "\n" << std::flush;
            return 2;
        }
    }
    // Comes after the lock checks, whose messages on std::cerr would otherwise be lost.
    detachFromTerminal();
    installStopSignals();

    SystemClockTimestampProvider timestamps;
    auto provider = std::make_unique<LicenseServerAppServiceProvider>(timestamps);
    auto app = std::make_unique<VelkServiceApp>(*provider);
    app->setDelayOnExitMs(delayOnExitMs);
    if (app->init().failed()) {
        app.reset();
        provider.reset();
        return 2;
    }
    spdlog::info("Running - waiting for clients and Gui app");
    if (app->run().failed()) {
        app.reset();
        provider.reset();
        return 3;
    }
    const bool shutdownFailed = app->shutdown().failed();
    app.reset();
    provider.reset();
    // Held until the application and the provider are gone. On the early returns the same order
    // follows from its being declared before them.
    locker.reset();
    return shutdownFailed ? 3 : 0;
}

int runRedirectTest() {
    DummyProtocolHandlerSocketCallback callback;
    ProtocolHandlerReceiverSocket socket(&callback);
    if (ErrorCode opened = socket.open(); opened.failed()) return opened.value;
    spdlog::info("Waiting for response");
    while (!socket.receivedUri()) {
        // Waits up to 100 ms for data and then sleeps another 100 ms, so a pass without data takes
        // about 200 ms.
        waitForReadable({socket.receiveDescriptor()}, 100);
        socket.receive();
        sleepForMilliseconds(100);
    }
    return 0;
}

}  // namespace Brannor::Velk
