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

int runQorvane(int argc, char** argv) {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    // The desktop file name stands for the AppUserModelID: notifications and the window group by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("Brannor.Qorvane"));

    QMLGuiApp app(argc, argv);
    QGuiApplication::setWindowIcon(QIcon(QString::fromLatin1(kWindowIconPath)));

    const QorLaunchOptions options = parseCommandLine(QGuiApplication::arguments());
    std::unique_ptr<ISingleInstanceLocker> locker = getPlatformSupport().createSingleInstanceLocker("Qorvane");
    if (!options.redirectUri && !locker->isFirstInstance()) {
        std::cerr << "There's another instance of this application running. Exiting" << std::endl;
        return 1;
    }
    if (options.flags.wait) {
        qInfo() << "Waiting for debugger attachment";
        waitForDebugger();
    }

    initLogging(options.redirectUri ? "Qorvane callback" : "Qorvane", false, true);
    const SystemInfo& info = getSystemInfo();
    spdlog::info("System Information: {} {}.{}.{}", info.platform, info.osMajorVersion, info.osMinorVersion,
                 info.osBuildNumber);
    spdlog::info("====== Qorvane {} starting", kQorvaneVersion);

    if (options.redirectUri) {
        if (!locker->isFirstInstance()) {
            spdlog::info("Another QOR instance is running, sending URI and exiting");
            app.sendUri(*options.redirectUri);
            return 0;
        }
        app.setPendingUri(*options.redirectUri);
    }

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
