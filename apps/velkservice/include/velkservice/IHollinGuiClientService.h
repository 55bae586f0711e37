#pragma once

#include "foundation/ErrorCode.h"
#include "ipc/service/IGuiClient.h"

#include <cstdint>
#include <memory>

namespace Brannor::Velk {

// The engine as the desktop-app endpoint sees it. Not deleted through this interface.
class IHollinGuiClientService {
public:
    // Keeps the desktop app's handle; with none, or a dummy one, the engine calls nothing on it.
    virtual ErrorCode setGuiClient(std::shared_ptr<IGuiClient> guiClient, bool isDummy) = 0;
    virtual ErrorCode guiConnected() = 0;
    virtual ErrorCode guiDisconnected() = 0;
    // kind: 0 shutdown request, 1 minimum-version warning, 2 no-internet warning.
    virtual ErrorCode dismissWarning(std::int32_t kind) = 0;
    virtual ErrorCode loginPressed() = 0;
    // The flag is not used.
    virtual ErrorCode logoutPressed(bool value) = 0;
    virtual ErrorCode retryPendingConsumes() = 0;
    virtual ErrorCode cancelShutdownForInstallation() = 0;

protected:
    ~IHollinGuiClientService() = default;
};

}  // namespace Brannor::Velk
