#include "BsdtarDiagnosticsArchive.h"

#include "foundation/VelkErrorCategory.h"
#include "foundation/process/ShellOpen.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <spdlog/spdlog.h>

namespace Brannor::Velk {

QString BsdtarDiagnosticsArchive::archiveNameFor(const QDateTime& time) {
    return QStringLiteral("Brannor-Qorvane-Diagnostics_%2.zip").arg(time.toString(QStringLiteral("yyyyMMddTHHmmss")));
}

bool BsdtarDiagnosticsArchive::runTarZip(const QString& folderName, const QString& archivePath,
                                         const QString& workFolder, int timeoutMs) {
    QProcess tar;
    tar.setProgram(QStringLiteral("bsdtar"));
    tar.setArguments({QStringLiteral("--format"), QStringLiteral("zip"), QStringLiteral("-cf"), archivePath,
                      QStringLiteral("-C"), workFolder, folderName});
    tar.setProcessChannelMode(QProcess::MergedChannels);
    tar.start(QIODevice::ReadWrite);
    if (!tar.waitForStarted(timeoutMs)) return false;
    tar.closeWriteChannel();
    if (!tar.waitForFinished(timeoutMs)) {
        tar.kill();
        tar.waitForFinished(1000);
        return false;
    }
    return tar.exitStatus() == QProcess::NormalExit && tar.exitCode() == 0;
}

ErrorCode BsdtarDiagnosticsArchive::createArchive(QString& archivePath, QString& archiveName) {
    QTemporaryDir workFolder;
    if (!workFolder.isValid()) {
        spdlog::error("Mediator: Failed to create temporary directory for diagnostic report: {}",
                      workFolder.errorString().toStdString());
        return makeVelkCode(VelkGeneralFailure, "no work folder");
    }

    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty() || !QDir().mkpath(desktop)) {
        spdlog::error("Mediator: Failed to create diagnostic report: no desktop folder");
        return makeVelkCode(VelkGeneralFailure, "no desktop folder");
    }
    const QString name = archiveNameFor(options_.now());
    const QString path = QDir::fromNativeSeparators(QStringLiteral("%1/%2").arg(desktop, name));
    const int timeoutMs = options_.packTimeoutMs;

    const ErrorCode result = storage_.createDiagnosticReport(
        path.toStdString(),
        [timeoutMs](const std::string& folderName, const std::string& archive, const std::string& work) {
            return runTarZip(QString::fromStdString(folderName), QString::fromStdString(archive),
                             QString::fromStdString(work), timeoutMs);
        },
        [folder = workFolder.path().toStdString()] { return folder; });
    if (result.failed()) return result;
    archivePath = path;
    archiveName = name;
    return result;
}

void BsdtarDiagnosticsArchive::showArchive(const QString& archivePath) {
    const QFileInfo file(archivePath);
    if (!file.isFile()) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(file.absoluteFilePath()).toString()} << QString();
        const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
        if (reply.type() == QDBusMessage::ReplyMessage) return;
    }
    // No file manager on the bus: open the folder that holds the archive.
    if (const ErrorCode error = shellOpen(file.absolutePath().toStdString()); error.failed()) {
        spdlog::error("Mediator: Failed to show the diagnostic report: {}", error.toString());
    }
}

}  // namespace Brannor::Velk
