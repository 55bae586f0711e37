#pragma once

#include "StandinProcess.h"
#include "TempEnvironment.h"

#include <QProcess>

#include <memory>
#include <string>

namespace Brannor::Velk::Testing {

// The service of this build in the test's private home (development environment), with the online
// services either a closed port of loopback or the stand-in. Killed on destruction.
class RealService {
public:
    explicit RealService(TempEnvironment& env) : env_(env) {}
    ~RealService();
    RealService(const RealService&) = delete;
    RealService& operator=(const RealService&) = delete;

    // Nothing leaves the machine and nothing answers.
    void offline();
    // The stand-in answers; false with the reason when it does not start.
    bool online(std::string& error);
    // Starts the service and waits until it serves; false when it does not. Again after stop.
    bool start();
    // Ends it with SIGTERM, as a system does, and waits for its end; false when it does not end.
    bool stop();

private:
    TempEnvironment& env_;
    std::unique_ptr<StandinProcess> standin_;
    QProcess process_;
};

// The headless browser stands in for the user's browser: xdg-open first on PATH.
void useHeadlessBrowser(TempEnvironment& env);

}  // namespace Brannor::Velk::Testing
