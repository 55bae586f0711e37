/*
 * Runs the built app as a child process and watches it from outside, by its exit and by polling
 * the log files it writes. The child gets a copy of the environment taken at the moment of the
 * start, so a test sets its variables before that. The logs are looked for where getLogFolder
 * points in the test process.
 */
#include "QorvaneProcess.h"

#include "TempEnvironment.h"
#include "foundation/Logging.h"

#include <QProcessEnvironment>

#include <filesystem>
#include <thread>

namespace Brannor::Velk::Testing {

std::unique_ptr<QProcess> startQorvane(const QStringList& arguments) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process->setProcessEnvironment(environment);
    process->setProgram(QString::fromStdString(buildPath("programs/Brannor/Qorvane/Qorvane")));
    process->setArguments(arguments);
    process->start();
    process->waitForStarted(10000);
    return process;
}

bool waitForEnd(QProcess& process, std::chrono::milliseconds limit) {
    if (process.waitForFinished(static_cast<int>(limit.count()))) return true;
    killAndWait(process);
    return false;
}

void killAndWait(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.kill();
    process.waitForFinished(10000);
}

std::string allLogs() {
    std::string text;
    std::error_code error;
    // With an error code the iterator does not throw when the folder cannot be opened; it equals
    // the end, and the text stays empty.
    for (const auto& entry : std::filesystem::directory_iterator(getLogFolder(), error)) {
        text += readFile(entry.path().string());
    }
    return text;
}

std::string logText(const std::string& logName) { return readFile(getLogFolder() + "/" + logName + ".txt"); }

bool waitForLog(const std::string& logName, const std::string& fragment, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // The whole log is read again on each pass, so a line written before the call counts as
        // well.
        if (logText(logName).find(fragment) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace Brannor::Velk::Testing
