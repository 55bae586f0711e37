#pragma once

#include "Hollin.h"
#include "IVelkServiceApp.h"
#include "RuntimeServiceSeam.h"
#include "ipc/service/HollinSideMiddleware.h"
#include "ipc/service/ProtocolHandlerReceiverSocket.h"
#include "ipc/service/VelkUpdateHelperSocket.h"

#include <cstdint>
#include <memory>

namespace Brannor::Velk {

// The service's application shell: builds the engine, the content service, the sockets and the IPC
// host, runs the single-threaded main loop and takes everything down in a fixed order.
class VelkServiceApp final : public IVelkUpdateHelperSocketCallback,
                             public IVelkServiceApp,
                             public IAppWithMainLoop,
                             public IProtocolHandlerSocketCallback {
public:
    explicit VelkServiceApp(IHollinServiceProvider& provider);
    ~VelkServiceApp() override;
    VelkServiceApp(const VelkServiceApp&) = delete;
    VelkServiceApp& operator=(const VelkServiceApp&) = delete;

    void setDelayOnExitMs(std::int32_t delay) { delayOnExitMs_ = delay; }

    void requestShutdownForInstallation(const ShutdownForInstallationRequest& request) override;
    void shutdownForInstallationCancelled() override;
    ErrorCode init() override;
    ErrorCode shutdown() override;
    ErrorCode run() override;
    void onProtocolHandlerUri(const std::string& uri) override;

    // One pass of work of the main loop.
    void pollOnce();

    Hollin* engine() { return engine_.get(); }

private:
    std::int32_t delayOnExitMs_ = 0;
    std::unique_ptr<Hollin> engine_;
    std::unique_ptr<ServiceRuntime> runtimeService_;
    std::unique_ptr<VelkUpdateHelperSocket> updateHelperSocket_;
    std::unique_ptr<HollinSideMiddleware> middleware_;
    std::unique_ptr<ProtocolHandlerReceiverSocket> protocolHandler_;
    bool shutdownDone_ = false;
};

// The version the service reports in its log.
inline constexpr const char* kHollinVersion = "1.8.1.1383";

}  // namespace Brannor::Velk
