// How the mediator keeps its link to the service: it notices when the service it is linked to
// has gone and connects again, as at start, once a service runs.
#include "VelkServiceMediator.h"

#include "foundation/process/Launcher.h"
#include "ipc/IPCAddress.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace Brannor::Velk {

void VelkServiceMediator::watchService() {
    if (serviceWatch_ || !guiClient_) return;
    std::shared_ptr<ILauncher> launcher =
        launcherFactory_ ? std::shared_ptr<ILauncher>(launcherFactory_()) : std::make_shared<Launcher>();
    serviceWatch_ = std::make_unique<ServiceLinkWatch>([launcher] { return launcher->isServiceRunning(); },
                                                       createEndpointBindWatch(guiServiceAddress()),
                                                       timings_.serviceCheckPeriod);
    connect(serviceWatch_.get(), &ServiceLinkWatch::serviceEnded, this, &VelkServiceMediator::onServiceEnded);
    connect(serviceWatch_.get(), &ServiceLinkWatch::serviceStarted, this, &VelkServiceMediator::reconnectToService);
    serviceWatch_->start();
}

void VelkServiceMediator::onServiceEnded() {
    if (link_ != Link::Connected || reconnecting_) return;
    spdlog::warn("Mediator: the service has gone; connecting again once a service runs");
    loseLink();
}

void VelkServiceMediator::loseLink() {
    link_ = Link::Lost;
    awaitingConnectAnswer_ = false;
    dropUnansweredOperations();
    setCanQuit(true);
    emit errorConnectingToHollin();
}

void VelkServiceMediator::dropUnansweredOperations() {
    // Nothing that was asked of a service that has gone is answered.
    if (loggingIn_) {
        loggingIn_ = false;
        emit loggingInChanged(false);
    }
    const int kept = std::min(pendingOperations_, diagnosticJobs_);
    if (pendingOperations_ == kept) return;
    spdlog::info("--- unanswered operations dropped: {} -> {}", pendingOperations_, kept);
    pendingOperations_ = kept;
    if (pendingOperations_ == 0) emit serviceWorkRunningChanged(false);
}

void VelkServiceMediator::reconnectToService() {
    if (!guiClient_ || !proxy_ || reconnecting_) return;
    spdlog::info("Mediator: connecting to the service again");
    reconnecting_ = true;
    awaitingConnectAnswer_ = false;
    dropUnansweredOperations();
    const std::shared_ptr<GuiClient> client = guiClient_;
    proxy_->close();
    const ErrorCode error = proxy_->connectToService(client, false);
    reconnecting_ = false;
    // The window closed meanwhile: the link is not wanted any more.
    if (!guiClient_) {
        proxy_->close();
        return;
    }
    if (error.failed()) {
        spdlog::error("Mediator: connecting to the service again failed: {}", error.toString());
        if (link_ == Link::Connected) loseLink();
        return;
    }
    link_ = Link::Connected;
    awaitingConnectAnswer_ = true;
    spdlog::info("Mediator: connected to the service again");
}

void VelkServiceMediator::serviceAskedForTheWindow() {
    // Before the first link is set up its own "connect" brings the state.
    if (!guiClient_ || !proxy_ || reconnecting_ || link_ == Link::None) return;
    if (link_ != Link::Connected) {
        reconnectToService();
        return;
    }
    spdlog::info("Mediator: the service asked for the window; sending connect again");
    awaitingConnectAnswer_ = true;
    proxy_->guiConnected();
}

}  // namespace Brannor::Velk
