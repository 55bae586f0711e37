#pragma once

#include "foundation/process/ILauncher.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace Brannor::Velk {

// The pages' way to open a web page in the user's browser ("urlOpener" in QML): through the
// launcher, like every program the app starts, and only for http and https URLs.
class UrlOpener final : public QObject {
    Q_OBJECT
public:
    using LauncherFactory = std::function<std::unique_ptr<ILauncher>()>;

    explicit UrlOpener(LauncherFactory launcherFactory = {}, QObject* parent = nullptr);

    // False when the URL was refused or the browser could not be started.
    Q_INVOKABLE bool openUrl(const QString& url);

private:
    LauncherFactory launcherFactory_;
};

}  // namespace Brannor::Velk
