#pragma once

#include "foundation/ErrorCode.h"

namespace Brannor::Velk {

// What the engine asks of the application shell.
class IVelkServiceApp {
public:
    // Tells the update helper that its shutdown request was cancelled.
    virtual void shutdownForInstallationCancelled() = 0;

protected:
    ~IVelkServiceApp() = default;
};

// A program driven by init, run and shutdown.
class IAppWithMainLoop {
public:
    virtual ErrorCode init() = 0;
    virtual ErrorCode shutdown() = 0;
    virtual ErrorCode run() = 0;
    virtual ~IAppWithMainLoop() = default;
};

}  // namespace Brannor::Velk
