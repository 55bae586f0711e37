/*
 * Connects the engine, the content service, the sockets and the IPC host, and drives them from one
 * loop. What the sockets receive for the engine passes through this object, and so do the engine's
 * messages to the update helper. Each pass of run() handles token changes, tests whether to end,
 * sleeps in waitForWork() no longer than passWait() allows, and receives in pollOnce(). init() has
 * to succeed before run(), and shutdown() can be called more than once.
 */
#include "VelkServiceApp.h"

#include "ProcessSetup.h"
#include "account/IOAuthController.h"
#include "foundation/Logging.h"
#include "foundation/MainLoopWakeup.h"
#include "foundation/SystemInfo.h"
#include "ipc/PollDescriptors.h"
#include "ipc/SleepForMilliseconds.h"
#include "ipc/service/LoopDeadlines.h"

#include <spdlog/spdlog.h>

namespace Brannor::Velk {

VelkServiceApp::VelkServiceApp(IHollinServiceProvider& provider) {
    initLogging("Hollin", false, true);
    MainLoopWakeup& wakeup = provider.getMainLoopWakeup();
    if (wakeup.descriptor() < 0) spdlog::warn("No wake-up signal for the main loop: it polls instead");
    // From here on, a stop signal that arrives between the isStopRequested() test and the wait
    // still ends that wait.
    routeStopSignalsTo(wakeup.descriptor());
    const SystemInfo& system = getSystemInfo();
    spdlog::info("System Information: {} {}.{}.{}", system.platform, system.osMajorVersion, system.osMinorVersion,
                 system.osBuildNumber);
    spdlog::info("========== Hollin {} starting", kHollinVersion);
    engine_ = std::make_unique<Hollin>(provider, *this);
    // Both functions look the controller up on each call. Without one a refresh counts as done and
    // a request for one is ignored.
    tokenRefresher_ = std::make_unique<BrannorRuntime::CallbackTokenRefresher>(
        [&provider] {
            IOAuthController* controller = provider.getOAuthController();
            return !controller || controller->isAsyncTokenRefreshDone();
        },
        [&provider](bool force) {
            if (IOAuthController* controller = provider.getOAuthController()) controller->refreshTokensAsync(force);
        });
    // Built after tokenRefresher_, which it is given; the refresher is not reset in shutdown() and
    // so goes after it.
    runtimeService_ = std::make_unique<BrannorRuntime::RuntimeService>(BrannorRuntime::RuntimeServiceDependencies{
        provider.getTransfer(), provider.getStorage(), provider.getServerUrlProvider(), provider.getTimestampProvider(),
        provider.getPlatformSupport(), *tokenRefresher_, wakeup});
    protocolHandler_ = std::make_unique<ProtocolHandlerReceiverSocket>(this);
    updateHelperSocket_ = std::make_unique<VelkUpdateHelperSocket>(this);
    middleware_ = makeHollinSideMiddleware(*engine_, *runtimeService_, provider.getLauncher(),
                                           provider.getTimestampProvider());
    // The engine is built before the middleware, so this link is set afterwards. The test covers
    // the time in shutdown() when the middleware is gone and the engine still lives.
    engine_->setExitNowCallback([this] {
        if (middleware_) middleware_->exitNow();
    });
    std::shared_ptr<IGuiClient> gui;
    middleware_->getGuiClient(gui);
    engine_->setGuiClient(gui, false);
}

// shutdown() has emptied these pointers by now, whether it ran here or earlier, so the resets find
// nothing left.
VelkServiceApp::~VelkServiceApp() {
    shutdown();
    protocolHandler_.reset();
    middleware_.reset();
    updateHelperSocket_.reset();
    runtimeService_.reset();
    engine_.reset();
}

void VelkServiceApp::requestShutdownForInstallation(const ShutdownForInstallationRequest& request) {
    if (engine_) engine_->handleShutdownRequestForInstallation(request);
}

// shutdown() releases the socket before the engine, so an engine call that comes in between finds
// null here.
void VelkServiceApp::shutdownForInstallationCancelled() {
    if (updateHelperSocket_) updateHelperSocket_->sendShutdownForInstallationCancelled();
}

void VelkServiceApp::onProtocolHandlerUri(const std::string& uri) {
    if (engine_) engine_->handleProtocolHandlerUri(std::string(uri));
}

// Stops at the first failure and leaves what is already open to shutdown(), which the destructor
// calls. If the redirect socket cannot be opened, the engine is not started at all.
ErrorCode VelkServiceApp::init() {
    if (ErrorCode result = protocolHandler_->open(); result.failed()) {
        spdlog::error("Failed to initialise protocol handler receiver. {}", result.toString());
        return result;
    }
    engine_->prepare();
    if (ErrorCode result = engine_->initialise(); result.failed()) {
        spdlog::error("Failed to initialise the hollin.");
        return result;
    }
    return updateHelperSocket_->open();
}

ErrorCode VelkServiceApp::run() {
    const std::function<void()> done = [this] {
        if (updateHelperSocket_) updateHelperSocket_->sendShutdownForInstallationDone();
    };
    for (;;) {
        if (engine_) engine_->processTokenChanges();
        // All three every pass: the first one does work.
        const bool engineDone = engine_ && engine_->canTerminate(done);
        const bool runtimeIdle = runtimeService_ && runtimeService_->isIdle();
        const bool exitDue = middleware_ && middleware_->isExitDue();
        // All three have to hold in the same pass. A part that is not there counts as not
        // finished, so it never ends the loop.
        if (engineDone && runtimeIdle && exitDue) break;
        // The signal handler sets the flag before it raises the wake-up, so clearing the wake-up
        // after a wait cannot lose a stop: the flag is still seen here in the next pass.
        if (isStopRequested()) {
            spdlog::info("Stop signal received - terminating");
            break;
        }
        waitForWork();
        pollOnce();
    }
    spdlog::info("Last Client or GUI exited - terminating");
    return {};
}

void VelkServiceApp::waitForWork() {
    // Rebuilt every pass: sessions come and go, and so do held messages.
    receiveDescriptors_.clear();
    MainLoopWakeup& wakeup = engine_->getServiceProvider().getMainLoopWakeup();
    receiveDescriptors_.push_back(wakeup.descriptor());
    receiveDescriptors_.push_back(updateHelperSocket_->receiveDescriptor());
    middleware_->appendReceiveDescriptors(receiveDescriptors_);
    receiveDescriptors_.push_back(protocolHandler_->receiveDescriptor());
    // A socket that holds messages wakes the loop as soon as its peer can take one.
    receiveDescriptors_.push_back(updateHelperSocket_->heldSendDescriptor());
    middleware_->appendSendDescriptors(receiveDescriptors_);
    waitForReadable(receiveDescriptors_, static_cast<int>(passWait().count()));
    // What woke the loop is looked at in the pass that follows.
    wakeup.clear();
}

// Gathers the times at which the parts next have work without a message and turns them into one
// wait.
std::chrono::milliseconds VelkServiceApp::passWait() {
    LoopDeadlines deadlines;
    // Background work keeps the passes short. Without a wake-up descriptor no worker can end a
    // wait, so the same limit then holds for every pass.
    const bool background = engine_->hasBackgroundWork() || runtimeService_->hasBackgroundWork();
    if (background || engine_->getServiceProvider().getMainLoopWakeup().descriptor() < 0)
        deadlines.passWithin(kBusyPassWait);
    // 0 when unresponsive clients are kept, as pollOnce() then makes no test that the loop would
    // have to wake for.
    const int timeoutMinutes =
        engine_->getSettings().removeUnresponsiveClients ? engine_->diagnosticSettings().clientAndGUITimeoutMinutes : 0;
    middleware_->noteNextChecks(deadlines, timeoutMinutes);
    engine_->noteNextChecks(deadlines);
    deadlines.heldUntil(updateHelperSocket_->heldExpiry());
    return deadlines.wait();
}

// A failure does not end the pass or the loop. One error is logged at the end, and a failure of
// the middleware takes the place of one from the update helper socket.
void VelkServiceApp::pollOnce() {
    ErrorCode result = updateHelperSocket_->receive();
    // Held messages get another try in every pass, since the wait may have ended because their
    // peer can take one now.
    updateHelperSocket_->flush();
    if (ErrorCode pumped = middleware_->pumpMessages(); pumped.failed()) result = std::move(pumped);
    protocolHandler_->receive();
    if (engine_->getSettings().removeUnresponsiveClients)
        middleware_->testClientResponsiveness(engine_->diagnosticSettings().clientAndGUITimeoutMinutes);
    runtimeService_->processResults();
    if (result.failed()) spdlog::error("{}", result.toString());
}

// Takes the IPC host and the sockets down first, so that no request reaches an engine that is
// going away, then the content service, the provider's services and the engine. A second call does
// nothing and reports success.
ErrorCode VelkServiceApp::shutdown() {
    if (shutdownDone_) return {};
    spdlog::info("========== Hollin terminating");
    spdlog::info("Terminating engine IPC sockets");
    middleware_.reset();
    if (updateHelperSocket_) {
        spdlog::info("Terminating Update Helper Socket");
        updateHelperSocket_.reset();
    }
    if (protocolHandler_) {
        spdlog::info("Terminating Protocol Handler Socket");
        protocolHandler_.reset();
    }
    spdlog::info("Engine IPC sockets terminated");
    // The sockets are closed by now, so no client is served during the pause.
    if (delayOnExitMs_ > 0) {
        spdlog::info("Pausing for {}ms before exit", delayOnExitMs_);
        sleepForMilliseconds(delayOnExitMs_);
    }
    runtimeService_.reset();
    ErrorCode result;
    if (engine_) {
        // The provider is reached through the engine, so it is shut down before the engine is
        // released. Its error is what this method returns.
        result = engine_->getServiceProvider().shutdown();
        engine_.reset();
    }
    // Comes after the releases above, so that those parts can still log while they go down.
    shutdownLogging();
    shutdownDone_ = true;
    return result;
}

}  // namespace Brannor::Velk
