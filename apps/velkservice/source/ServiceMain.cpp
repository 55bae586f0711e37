#include "ServiceMain.h"

#include "CommandLine.h"
#include "LicenseServerAppServiceProvider.h"
#include "ProcessSetup.h"
#include "VelkServiceApp.h"
#include "foundation/IPlatformSupport.h"
#include "ipc/SleepForMilliseconds.h"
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

int runService(std::int32_t delayOnExitMs) {
    IPlatformSupport& platform = getPlatformSupport();
    // Without a usable private folder there is neither a lock nor a socket: no start at all.
    std::string runtimeFolder;
    if (ErrorCode folder = platform.getRuntimeFolder(runtimeFolder); folder.failed()) {
        std::cerr << "Cannot start: the runtime folder is not usable. " << folder.toString() << "\n" << std::flush;
        return 2;
    }
    std::unique_ptr<ISingleInstanceLocker> locker = platform.createSingleInstanceLocker("Hollin");
    if (locker && !locker->isFirstInstance()) {
        std::cerr << "There's another instance of this application running. Exiting\n" << std::flush;
        return 1;
    }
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
    locker.reset();
    return shutdownFailed ? 3 : 0;
}

int runRedirectTest() {
    DummyProtocolHandlerSocketCallback callback;
    ProtocolHandlerReceiverSocket socket(&callback);
    if (ErrorCode opened = socket.open(); opened.failed()) return opened.value;
    spdlog::info("Waiting for response");
    while (!socket.receivedUri()) {
        socket.receive();
        sleepForMilliseconds(100);
    }
    return 0;
}

}  // namespace Brannor::Velk
