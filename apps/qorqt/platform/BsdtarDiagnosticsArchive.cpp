/*
 * Makes the diagnostics zip on the desktop and shows it in a file manager. createArchive sets up a
 * work folder and the target path, then hands the storage two callbacks: one names the work
 * folder, the other packs through runTarZip. Control thus passes to the storage and comes back
 * here for the packing. showArchive takes the path that a successful createArchive gave out.
 */
#include "BsdtarDiagnosticsArchive.h"

#include "foundation/VelkErrorCategory.h"
#include "foundation/LogText.h"
#include "foundation/process/ShellOpen.h"
#include "foundation/process/SpawnCapture.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <spdlog/spdlog.h>

#include <chrono>
#include <cstring>

namespace Brannor::Velk {

// arg() fills the lowest-numbered marker present, so the lone %2 takes the time: 30 January 2025,
// 14:15:02 gives "Brannor-Qorvane-Diagnostics_20250130T141502.zip". Two archives made within the
// same second get the same name.
QString BsdtarDiagnosticsArchive::archiveNameFor(const QDateTime& time) {
    return QStringLiteral("Brannor-Qorvane-Diagnostics_%2.zip").arg(time.toString(QStringLiteral("yyyyMMddTHHmmss")));
}

bool BsdtarDiagnosticsArchive::runTarZip(const QString& folderName, const QString& archivePath,
                                         const QString& workFolder, int timeoutMs) {
    const std::string program = findProgramOnPath("bsdtar");
    if (program.empty()) {
        spdlog::error("Mediator: bsdtar was not found on PATH");
        return false;
    }
    // Started as every other program of the app: no descriptor of the app (its log, its sockets)
    // reaches it, and it runs in a session of its own.
    SpawnRequest request;
    request.program = program;
    // With -C bsdtar enters the work folder first, so the entries are stored under folderName and
    // carry no temporary path.
    request.arguments = {"--format", "zip", "-cf", archivePath.toStdString(), "-C", workFolder.toStdString(),
                         folderName.toStdString()};
    CapturedRun run;
    if (const int error = spawnAndCapture(request, std::chrono::milliseconds(timeoutMs), run); error != 0) {
        spdlog::error("Mediator: bsdtar could not be started: {}", std::strerror(error));
        return false;
    }
    if (run.outcome.kind == WaitOutcome::Exited && run.outcome.exitCode == 0) return true;
    std::string said = run.output;
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
    const std::string output = textForLog(said);
    if (run.outcome.kind == WaitOutcome::TimedOut) {
        spdlog::error("Mediator: bsdtar did not end within {} ms and was stopped: {}", timeoutMs, output);
    } else if (run.outcome.kind == WaitOutcome::Exited) {
        // A packer killed by a signal can end up here too: the tests expect SIGKILL to read as
        // exit code 137, which is 128 + 9.
        spdlog::error("Mediator: bsdtar failed with exit code {}: {}", run.outcome.exitCode, output);
    } else {
        spdlog::error("Mediator: bsdtar ended without an exit code: {}", output);
    }
    return false;
}

ErrorCode BsdtarDiagnosticsArchive::createArchive(QString& archivePath, QString& archiveName) {
    // QTemporaryDir deletes the folder with its content when it goes out of scope, on success as
    // on each early return. It has to outlive the createDiagnosticReport call below, whose
    // callback hands out its path.
    QTemporaryDir workFolder;
    if (!workFolder.isValid()) {
        spdlog::error("Mediator: Failed to create temporary directory for diagnostic report: {}",
                      workFolder.errorString().toStdString());
        return makeVelkCode(VelkGeneralFailure, "no work folder");
    }

    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // mkpath also succeeds for a folder that exists already; it fails, for example, when a plain
    // file has that name.
    if (desktop.isEmpty() || !QDir().mkpath(desktop)) {
        spdlog::error("Mediator: Failed to create diagnostic report: no desktop folder");
        return makeVelkCode(VelkGeneralFailure, "no desktop folder");
    }
    const QString name = archiveNameFor(options_.now());
    // The two-argument arg() replaces both markers in one pass, so a "%1" or "%2" inside the
    // desktop path is not taken for a marker.
    const QString path = QDir::fromNativeSeparators(QStringLiteral("%1/%2").arg(desktop, name));
    const int timeoutMs = options_.packTimeoutMs;

    const ErrorCode result = storage_.createDiagnosticReport(
        path.toStdString(),
        [timeoutMs](const std::string& folderName, const std::string& archive, const std::string& work) {
            return runTarZip(QString::fromStdString(folderName), QString::fromStdString(archive),
                             QString::fromStdString(work), timeoutMs);
        },
        [folder = workFolder.path().toStdString()] { return folder; });
    // The two outputs are written only after success, so a failed job leaves the caller's strings
    // as they were.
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
        // ShowItems expects URIs, not paths; the second argument is the startup id, left empty
        // here.
        call << QStringList{QUrl::fromLocalFile(file.absoluteFilePath()).toString()} << QString();
        // Blocks the calling thread for up to 5 seconds. An error reply or a timeout is no
        // ReplyMessage and leads to the fallback below.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
        if (reply.type() == QDBusMessage::ReplyMessage) return;
    }
    // No file manager on the bus: open the folder that holds the archive.
    if (const ErrorCode error = shellOpen(file.absolutePath().toStdString()); error.failed()) {
        spdlog::error("Mediator: Failed to show the diagnostic report: {}", error.toString());
    }
}

}  // namespace Brannor::Velk
