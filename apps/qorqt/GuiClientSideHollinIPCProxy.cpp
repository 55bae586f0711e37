/*
 * Sets up, uses and closes the desktop app's link to the service. connectToService starts the
 * process if allowed, opens the socket, pings until an answer arrives, sends "connect" and then
 * starts the keep-alive. Requests go from the translator's built message to the thread context,
 * while received messages go through the translator back into the forward methods and on to the
 * held GUI client. The waits run nested event loops, because the ping answer reaches pingAnswered_
 * through event handling on the same thread.
 */
#include "GuiClientSideHollinIPCProxy.h"

#include "foundation/VelkErrorCategory.h"
#include "foundation/process/Launcher.h"
#include "ipc/IPCAddress.h"

#include <QEventLoop>
#include <QTimer>
#include <spdlog/spdlog.h>

namespace Brannor::Velk {

namespace {
// Given to the translator as the version with which payloads are read and written; the versions
// announced in "connect" are separate constants.
constexpr ProtocolVersion kAppProtocolVersion{0, 1};
}

GuiClientSideHollinIPCProxy::GuiClientSideHollinIPCProxy(IIPCThreadContext& context, ProxyTimings timings,
                                                         LauncherFactory launcherFactory)
    : timings_(timings), launcherFactory_(std::move(launcherFactory)), context_(context) {
    // An empty factory would throw when connectToService calls it, so the real launcher fills the
    // gap.
    if (!launcherFactory_) launcherFactory_ = [] { return std::make_unique<Launcher>(); };
}

GuiClientSideHollinIPCProxy::~GuiClientSideHollinIPCProxy() {
    // The keep-alive queues on the context: it ends before anything it uses.
    if (keepAlive_) keepAlive_->stop();
    // The IPC thread must be done with the socket before it goes.
    if (socket_) context_.tearDown();
    // Drops just this reference: the keep-alive's running check owns another, so the launcher
    // lives until the worker is gone too.
    launcher_.reset();
    // Its ping callback holds a raw pointer to the translator, so the worker has to go first.
    keepAlive_.reset();
    translator_.reset();
    socket_.reset();
    guiClient_.reset();
}

// Does nothing and reports success: the client is taken by connectToService instead.
ErrorCode GuiClientSideHollinIPCProxy::setGuiClient(std::shared_ptr<IGuiClient>, bool) { return {}; }

ErrorCode GuiClientSideHollinIPCProxy::sendBuilt(const IPCMessageTypeAndPayload& message) {
    return context_.send(message);
}

// There is no translator before the first connectToService, hence the guard here and in the
// requests below. close() keeps the translator, so after it they pass the guard and the context's
// send decides the result.
ErrorCode GuiClientSideHollinIPCProxy::guiConnected() {
    if (!translator_) return makeVelkCode(VelkIpcFailure);
    return sendBuilt(translator_->connect());
}

ErrorCode GuiClientSideHollinIPCProxy::guiDisconnected() {
    if (!translator_) return makeVelkCode(VelkIpcFailure);
    return sendBuilt(translator_->disconnect());
}

ErrorCode GuiClientSideHollinIPCProxy::dismissWarning(std::int32_t kind) {
    if (!translator_) return makeVelkCode(VelkIpcFailure);
    return sendBuilt(translator_->dismissedWarning(kind));
}

ErrorCode GuiClientSideHollinIPCProxy::loginPressed() {
    if (!translator_) return makeVelkCode(VelkIpcFailure);
    return sendBuilt(translator_->loginPressed());
}

ErrorCode GuiClientSideHollinIPCProxy::logoutPressed(bool value) {
    if (!translator_) return makeVelkCode(VelkIpcFailure);
    return sendBuilt(translator_->logoutPressed(value));
}

ErrorCode GuiClientSideHollinIPCProxy::retryPendingConsumes() {
    if (!translator_) return makeVelkCode(VelkIpcFailure);
    return sendBuilt(translator_->retry());
}

ErrorCode GuiClientSideHollinIPCProxy::cancelShutdownForInstallation() {
    if (!translator_) return makeVelkCode(VelkIpcFailure);
    return sendBuilt(translator_->installationCancelled());
}

// Has to run on the GUI thread and blocks its caller while events are still handled. An early
// error return leaves the client, launcher and translator in place; close() is what lets go of the
// client.
ErrorCode GuiClientSideHollinIPCProxy::connectToService(std::shared_ptr<IGuiClient> guiClient, bool mayStartService) {
    guiClient_ = std::move(guiClient);
    launcher_ = launcherFactory_();
    translator_ = std::make_unique<GuiIPCMessageTranslator>(*this, kAppProtocolVersion);

    if (!mayStartService && !launcher_->isServiceRunning()) return makeVelkCode(VelkErrorConnectingToHollin);
    if (ErrorCode error = ensureServiceRunning(); error.failed()) return error;
    if (ErrorCode error = openSocket(); error.failed()) return error;

    pingUntilAnswered(timings_.pingPhase);
    // A second phase is tried only if the service has died meanwhile and may be started; it is
    // then started again and pinged over the same socket. One that runs but stays silent fails at
    // once. With the default timings the worst case is about 60 s of pings, 30 s of start wait and
    // 60 s more.
    if (!pingAnswered_) {
        if (!mayStartService || launcher_->isServiceRunning()) return makeVelkCode(VelkErrorConnectingToHollin);
        if (ensureServiceRunning().failed()) return makeVelkCode(VelkErrorConnectingToHollin);
        if (pingUntilAnswered(timings_.pingPhase).failed()) return makeVelkCode(VelkErrorConnectingToHollin);
    }

    // Sent only after a ping was answered, so the service is known to be reading the socket by
    // then.
    if (ErrorCode error = sendBuilt(translator_->connect()); error.failed()) return error;

    // The keep-alive's thread builds its pings and only queues them on the context.
    std::shared_ptr<ILauncher> launcher = launcher_;
    GuiIPCMessageTranslator* translator = translator_.get();
    IIPCThreadContext* context = &context_;
    // Assigning directly would build the new worker while the old one still exists; the reset
    // keeps them from overlapping.
    keepAlive_.reset();
    keepAlive_ = std::make_unique<KeepAliveWorker>([translator, context] { context->send(translator->ping()); },
                                                   [launcher] { return launcher->isServiceRunning(); },
                                                   timings_.keepAlivePeriod);
    return {};
}

ErrorCode GuiClientSideHollinIPCProxy::ensureServiceRunning() {
    if (launcher_->isServiceRunning()) {
        spdlog::info("Hollin is running");
        return {};
    }
    spdlog::info("Hollin isn't running. Launching");
    if (ErrorCode error = launcher_->startService(); error.failed()) return error;
    // A started service that never takes its lock must not keep the app waiting for ever.
    for (auto waited = std::chrono::milliseconds(0); !launcher_->isServiceRunning(); waited += timings_.startCheckPause) {
        if (waited >= timings_.startWaitLimit) {
            spdlog::error("Hollin did not come up within {} ms of its start", timings_.startWaitLimit.count());
            return makeVelkCode(VelkErrorStartingHollin, "Hollin did not come up after its start");
        }
        pause(timings_.startCheckPause);
    }
    return {};
}

ErrorCode GuiClientSideHollinIPCProxy::openSocket() {
    // Destroys an earlier socket before another is made for the same address.
    socket_.reset();
    socket_ = std::make_unique<IPCSocket>(nullptr, guiServiceAddress(), IPCEndpointType::PairConnect, kNonBlockingSend);
    if (ErrorCode error = socket_->open(); error.failed()) return error;
    if (ErrorCode error = socket_->connect(); error.failed()) return error;
    context_.start();
    context_.setUp(*socket_);
    GuiIPCMessageTranslator* translator = translator_.get();
    // The handler captures this connect's translator by raw pointer, so replacing the translator
    // requires setting the handler again, as happens here on each connect.
    context_.setMessageHandler([translator](const IPCMessageData& message) { translator->handleMessage(message); });
    return {};
}

// Repeats the ping because one sent before the service listens may go unanswered; for the same
// reason the send result is ignored. At the defaults of 60000 ms and 200 ms that makes at most
// about 300 pings. If pingAnswered_ is already set, it returns success without sending.
ErrorCode GuiClientSideHollinIPCProxy::pingUntilAnswered(std::chrono::milliseconds timeout) {
    bool running = launcher_->isServiceRunning();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline && !pingAnswered_) {
        spdlog::info("Sending ping to VELK service");
        sendBuilt(translator_->ping());
        context_.processEvents();
        pause(timings_.pingPause);
        running = launcher_->isServiceRunning();
        // A dead process cannot answer, so the rest of the timeout is not waited out; an answer
        // that came during the pause still counts.
        if (!pingAnswered_ && !running) break;
    }
    if (pingAnswered_) return {};
    spdlog::error("Error connecting to Hollin. Process running: {}. ", running);
    // Tells a silent service from one that is gone; connectToService reports both as a connection
    // error.
    return makeVelkCode(running ? VelkHollinNotResponding : VelkErrorConnectingToHollin);
}

// Other GUI handlers can run inside this loop and call back into this object, so callers must
// check members again after it, as the ping loop does with pingAnswered_.
void GuiClientSideHollinIPCProxy::pause(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// The worker stops first so that it queues no more pings, and the context lets go of the socket
// before it is destroyed.
ErrorCode GuiClientSideHollinIPCProxy::close() {
    if (keepAlive_) keepAlive_->stop();
    context_.tearDown();
    socket_.reset();
    context_.stop();
    // Without this, the next connect would skip its pings and take the old answer for a new one.
    pingAnswered_ = false;
    // The GUI client holds this proxy in turn: keeping it would keep both alive for good.
    guiClient_.reset();
    return {};
}

// As in the other forward methods, a message that arrives while no client is held, such as after
// close(), is dropped and counts as success.
ErrorCode GuiClientSideHollinIPCProxy::forwardConnectResponse(const HollinUIState& state) {
    return guiClient_ ? guiClient_->connectResponse(state) : ErrorCode{};
}

ErrorCode GuiClientSideHollinIPCProxy::forwardLoginStatusChanged(const HollinUIState& state) {
    return guiClient_ ? guiClient_->loginStatusChanged(state) : ErrorCode{};
}

ErrorCode GuiClientSideHollinIPCProxy::forwardLogoutResponse(const LogoutResponse& response) {
    return guiClient_ ? guiClient_->logoutResponse(response) : ErrorCode{};
}

ErrorCode GuiClientSideHollinIPCProxy::forwardLoginInProgress() {
    return guiClient_ ? guiClient_->loginInProgress() : ErrorCode{};
}

ErrorCode GuiClientSideHollinIPCProxy::forwardUpdateNotificationState(const NotificationsState& state) {
    return guiClient_ ? guiClient_->updateNotificationState(state) : ErrorCode{};
}

ErrorCode GuiClientSideHollinIPCProxy::forwardInternetStatus(bool connected) {
    return guiClient_ ? guiClient_->internetStatus(connected) : ErrorCode{};
}

ErrorCode GuiClientSideHollinIPCProxy::forwardRetryPendingConsumesResponse() {
    return guiClient_ ? guiClient_->retryPendingConsumesResponse() : ErrorCode{};
}

ErrorCode GuiClientSideHollinIPCProxy::forwardLoginPressedResponse(bool success) {
    return guiClient_ ? guiClient_->loginPressedResponse(success) : ErrorCode{};
}

ErrorCode GuiClientSideHollinIPCProxy::forwardLoginPressedResponse() {
    return guiClient_ ? guiClient_->loginPressedResponse() : ErrorCode{};
}

ErrorCode GuiClientSideHollinIPCProxy::forwardProtocolHandlerResponse(bool success) {
    return guiClient_ ? guiClient_->protocolHandlerResponse(success) : ErrorCode{};
}

}  // namespace Brannor::Velk
