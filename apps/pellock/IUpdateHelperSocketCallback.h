#pragma once

namespace Brannor::Velk {

// The answers of the service to a shutdown for an installation.
class IUpdateHelperSocketCallback {
public:
    virtual ~IUpdateHelperSocketCallback() = default;
    virtual void onShutdownForInstallationCancelled() = 0;
    virtual void onShutdownForInstallationDone() = 0;
};

}  // namespace Brannor::Velk
