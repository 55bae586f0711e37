#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <string>

namespace Brannor::Velk::Testing {

// The built Qorvane, started offscreen with the test's environment.
std::unique_ptr<QProcess> startQorvane(const QStringList& arguments);
// Waits for the end; false when it did not end within the limit (it is then killed).
bool waitForEnd(QProcess& process, std::chrono::milliseconds limit);
void killAndWait(QProcess& process);

// The text of every log file of the app in the test's data folder, and one named log.
std::string allLogs();
std::string logText(const std::string& logName);
// Waits until the named log holds the line fragment.
bool waitForLog(const std::string& logName, const std::string& fragment,
                std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace Brannor::Velk::Testing
