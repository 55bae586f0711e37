/*
 * Feeds Qt's messages into spdlog once the handler is installed, mapping the severity and keeping
 * the source position. A fatal message also ends the process.
 */
#include "QtMessageRouting.h"

#include "foundation/LogText.h"

#include <QString>
#include <spdlog/spdlog.h>

#include <cstdlib>

namespace Brannor::Velk {

namespace {

// QtInfoMsg has no case of its own and gets info from the default.
spdlog::level::level_enum levelOf(QtMsgType type) {
    switch (type) {
        case QtDebugMsg: return spdlog::level::debug;
        case QtWarningMsg: return spdlog::level::warn;
        case QtCriticalMsg: return spdlog::level::err;
        case QtFatalMsg: return spdlog::level::critical;
        default: return spdlog::level::info;
    }
}

}  // namespace

void routeQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Must outlive the log call, which views its bytes without copying them first.
    const QByteArray text = message.toLocal8Bit();
    // Qt may leave file and function null, so empty strings stand in.
    const spdlog::source_loc where{context.file ? context.file : "", context.line,
                                   context.function ? context.function : ""};
    spdlog::log(where, levelOf(type), "{}",
                textForLog(std::string_view(text.constData(), static_cast<std::size_t>(text.size()))));
    if (type == QtFatalMsg) {
        // abort() runs no destructors, so lines still buffered would be lost without this flush.
        if (auto logger = spdlog::default_logger()) logger->flush();
        std::abort();
    }
}

void installQtMessageRouting() { qInstallMessageHandler(&routeQtMessage); }

}  // namespace Brannor::Velk
