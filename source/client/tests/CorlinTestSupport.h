#pragma once

#include "PeerProcess.h"
#include "TempEnvironment.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Brannor::Velk::Testing {

// What a test host printed, and how it ended.
struct HostRun {
    std::optional<int> exitCode;
    std::vector<std::string> lines;

    bool has(const std::string& line) const;
    // Lines that begin with the prefix.
    std::vector<std::string> starting(const std::string& prefix) const;
};

// A private environment with a program root; the stand-in service is staged there as
// Brannor/Qorvane/Hollin and records into one file. Hosts and services are real processes.
class CorlinLibraryTest : public ::testing::Test {
protected:
    CorlinLibraryTest();
    ~CorlinLibraryTest() override;

    // Stages the stand-in with the mode ("normal", "exit", "no-lock", "never-answer", ...).
    void stageService(const std::string& mode = "normal");
    // Shortened waits for the test build of the library.
    void useQuickTimings(const std::string& timings);

    // Runs a host with the shipped library (or the test build) to its end.
    HostRun runHost(const std::vector<std::string>& commands, bool testTimings = false,
                    std::chrono::milliseconds limit = std::chrono::seconds(90));
    std::unique_ptr<PeerProcess> startHost(const std::vector<std::string>& commands, bool testTimings = false);
    HostRun finish(PeerProcess& host, std::chrono::milliseconds limit = std::chrono::seconds(90));

    // The service's record lines, and a wait until the condition holds for them.
    std::vector<std::string> record() const;
    bool waitForRecord(const std::function<bool(const std::vector<std::string>&)>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    std::size_t countRecord(const std::string& prefix) const;
    // Kills every stand-in that recorded its pid.
    void killServices();
    // Whether every stand-in that recorded its pid has ended.
    bool servicesEnded() const;
    // Kills the service and, once it has ended, creates the file killed; when the host has created
    // the file callsDone (its calls without a service are done), starts a new instance (the record
    // begins anew), and once it is ready creates the file restarted. Null when the new one never
    // got ready.
    std::unique_ptr<PeerProcess> killAndRestartService(const std::string& killed, const std::string& callsDone,
                                                       const std::string& restarted);

    std::string clientsLogFolder() const;
    std::vector<std::string> clientLogFiles() const;

    TempEnvironment env;
    std::string recordFile;
};

std::vector<std::string> splitLines(const std::string& text);

// A file that a host creates with "touch" when it is done with the commands before it.
bool waitForFile(const std::string& path, std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace Brannor::Velk::Testing
