#pragma once

#include "Hollin.h"
#include "IVelkServiceApp.h"
#include "ipc/service/HollinSideMiddleware.h"
#include "ipc/service/ProtocolHandlerReceiverSocket.h"
#include "ipc/service/VelkUpdateHelperSocket.h"
#include "runtime/ITokenRefresher.h"
#include "runtime/RuntimeService.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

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

    // Until any socket has something to read or a worker wakes the loop, at most until the next
    // time a pass has work without a message (passWait).
    void waitForWork();
    std::chrono::milliseconds passWait();
    // One pass of work of the main loop; receives without waiting.
    void pollOnce();

    Hollin* engine() { return engine_.get(); }

private:
    std::int32_t delayOnExitMs_ = 0;
    std::unique_ptr<Hollin> engine_;
    // The content service asks the sign-in controller, which the engine's start-up creates later.
    std::unique_ptr<BrannorRuntime::CallbackTokenRefresher> tokenRefresher_;
    std::unique_ptr<BrannorRuntime::RuntimeService> runtimeService_;
    std::unique_ptr<VelkUpdateHelperSocket> updateHelperSocket_;
    std::unique_ptr<HollinSideMiddleware> middleware_;
    std::unique_ptr<ProtocolHandlerReceiverSocket> protocolHandler_;
    bool shutdownDone_ = false;
    std::vector<int> receiveDescriptors_;
};

// The version the service reports in its log.
inline constexpr const char* kHollinVersion = "1.8.1.1383";

}  // namespace Brannor::Velk
