/*
 * Opens a page through a launcher made anew for each call and reports failure as false, with the
 * launcher's error logged.
 */
#include "UrlOpener.h"

#include "foundation/LogText.h"
#include "foundation/process/Launcher.h"

#include <spdlog/spdlog.h>

namespace Brannor::Velk {

UrlOpener::UrlOpener(LauncherFactory launcherFactory, QObject* parent)
    : QObject(parent), launcherFactory_(std::move(launcherFactory)) {
    // An empty std::function would throw when called, so the real launcher becomes the default.
    if (!launcherFactory_) launcherFactory_ = [] { return std::make_unique<Launcher>(); };
}

bool UrlOpener::openUrl(const QString& url) {
    std::unique_ptr<ILauncher> launcher = launcherFactory_();
    if (!launcher) return false;
    const ErrorCode result = launcher->openUrl(url.toStdString());
    if (result.failed()) spdlog::error("Opening a page failed: {}", textForLog(result.toString()));
    return !result.failed();
}

}  // namespace Brannor::Velk
