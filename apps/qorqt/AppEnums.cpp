/*
 * Makes the gadget enums readable by name from QML scripts.
 */
#include "AppEnums.h"

#include <QQmlEngine>

namespace Brannor::Velk {

void registerAppEnums() {
    qmlRegisterUncreatableMetaObject(LoggedInStateQML::staticMetaObject, "AppEnums", 1, 0, "LoggedInStateQML",
                                     QStringLiteral("Error: enum only"));
    qmlRegisterUncreatableMetaObject(DismissedNotificationQML::staticMetaObject, "AppEnums", 1, 0,
                                     "DismissedNotificationQML", QStringLiteral("Error: enum only"));
    // The string must match the spelling used in signal signatures, because Qt looks up queued
    // arguments by that name.
    qRegisterMetaType<LoggedInStateQML::Enum>("LoggedInStateQML::Enum");
}

}  // namespace Brannor::Velk
