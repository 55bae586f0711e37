#pragma once

#include <QObject>

namespace Brannor::Velk {

// The QML enums of the module "AppEnums" 1.0.
class LoggedInStateQML {
    Q_GADGET
public:
    enum Enum { Initial = 0, LoggedIn = 1 };
    Q_ENUM(Enum)
};

class DismissedNotificationQML {
    Q_GADGET
public:
    enum Enum { Shutdown = 0, MinimumVersion = 1, NoInternet = 2 };
    Q_ENUM(Enum)
};

// Registers both enums with QML (uncreatable: "Error: enum only") and the meta-type names that
// travel in signals.
void registerAppEnums();

}  // namespace Brannor::Velk
