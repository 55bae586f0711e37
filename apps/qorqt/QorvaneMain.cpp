#include "CloseOnTerminationSignal.h"
#include "QMLGuiApp.h"

#include "foundation/IPlatformSupport.h"
#include "foundation/Logging.h"
#include "foundation/SystemInfo.h"

#include <QDebug>
#include <QIcon>
#include <spdlog/spdlog.h>

#include <iostream>

namespace Brannor::Velk {

namespace {
constexpr const char* kAnotherInstanceMessage = "There's another instance of this application running. Exiting";
}

int runQorvane(int argc, char** argv) {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    // The desktop file name stands for the AppUserModelID: notifications and the window group by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("Brannor.Qorvane"));

    QMLGuiApp app(argc, argv);
    QGuiApplication::setWindowIcon(QIcon(QString::fromLatin1(kWindowIconPath)));

    const QorLaunchOptions options = parseCommandLine(QGuiApplication::arguments());
    std::unique_ptr<ISingleInstanceLocker> locker = getPlatformSupport().createSingleInstanceLocker("Qorvane");
    const InstanceHandOver handOver = instanceHandOverOf(options);
    const bool firstInstance = locker->isFirstInstance();
    // A second start that was made for something (a URI, or a page the service wants shown) hands
    // that to the running instance; one without goes at once.
    const bool handsOver = handOver.uri || handOver.forTheService();
    if (!firstInstance && !handsOver) {
        std::cerr << kAnotherInstanceMessage << std::endl;
        return 1;
    }
    if (options.flags.wait) {
        qInfo() << "Waiting for debugger attachment";
        waitForDebugger();
    }

    // The log "Qorvane" is the running instance's: a second start writes its own.
    initLogging(options.redirectUri || !firstInstance ? "Qorvane callback" : "Qorvane", false, true);
    const SystemInfo& info = getSystemInfo();
    spdlog::info("System Information: {} {}.{}.{}", info.platform, info.osMajorVersion, info.osMinorVersion,
                 info.osBuildNumber);
    spdlog::info("====== Qorvane {} starting", kQorvaneVersion);

    if (!firstInstance) {
        spdlog::info("Another QOR instance is running, handing over to it");
        if (handOverToRunningInstance(handOver)) return 0;
        // An instance without a window (or of an older build) takes nothing: the service gets the
        // URI itself, as it would from the browser.
        if (options.redirectUri) {
            spdlog::info("Another QOR instance is running, sending URI and exiting");
            app.sendUri(*options.redirectUri);
            return 0;
        }
        spdlog::error("The running instance took nothing: the start is lost");
        std::cerr << kAnotherInstanceMessage << std::endl;
        return 1;
    }
    if (options.redirectUri) app.setPendingUri(*options.redirectUri);

    spdlog::info("====== Qorvane initialising");
    app.initialise(options);
    app.sendPendingUri();

    if (app.uiLoaded()) {
        spdlog::info("====== Qorvane initialised. Starting main loop.");
        const CloseOnTerminationSignal closeOnSignal;
        return QGuiApplication::exec();
    }
    spdlog::info("Headless execution completed successfully. Exiting.");
    return 0;
}

}  // namespace Brannor::Velk
