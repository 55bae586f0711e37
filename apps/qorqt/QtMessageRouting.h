#pragma once

#include <QtGlobal>

namespace Brannor::Velk {

// Writes every Qt log message (QML console output too) to the app's default log.
void routeQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);
void installQtMessageRouting();

}  // namespace Brannor::Velk
