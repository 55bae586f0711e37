/*
 * Holds a client's identity and passes its requests to a service proxy. The identity from
 * initialise and the proxy from setServiceProxy must both be in place before connect, which fills
 * the connection data from them and passes the environment it learns to the provider. After
 * disconnect the proxy is gone, so a new connect needs a new one.
 */
#include "client/corlin/Client.h"

#include "foundation/LogText.h"
#include "foundation/VelkErrorCategory.h"

#include <spdlog/spdlog.h>

namespace Brannor::Velk {

// The blank before "with" is a no-break space (U+00A0) in these lines.
#define VELK_NBSP "\xC2\xA0"

ClientImpl::ClientImpl(IClientServiceProvider& provider)
    : provider_(provider),
      openFailures_({"Failed to open the desktop app: ", "failed calls", "Opening the desktop app works again"}) {}

// Does nothing more after an explicit disconnect, which has already let go of the proxy.
ClientImpl::~ClientImpl() { (void)disconnect(); }

void ClientImpl::setServiceProxy(std::shared_ptr<ClientSide::IHollinClientService> proxy) { proxy_ = std::move(proxy); }

ErrorCode ClientImpl::initialise(const ClientIdentity& identity) {
    identity_ = identity;
    spdlog::info("Initialising client {}{}" VELK_NBSP "with senderID {} allows multiple: {}",
                 textForLog(identity_.applicationName), textForLog(identity_.applicationVersion),
                 textForLog(identity_.senderID), identity_.allowMultipleInstances);
    (void)provider_.getCryptoProvider().init();
    return {};
}

ErrorCode ClientImpl::connect() {
    spdlog::info("Connecting client {}{}" VELK_NBSP "with senderID {}", textForLog(identity_.applicationName),
                 textForLog(identity_.applicationVersion), textForLog(identity_.senderID));
    if (!proxy_) return makeVelkCode(VelkErrorConnectingToHollin);
    ClientConnectionData data;
    // Joined without a separator: "App" and "2.1" give "App2.1".
    data.clientAppID = identity_.applicationName + identity_.applicationVersion;
    data.senderID = identity_.senderID;
    data.applicationName = identity_.applicationName;
    data.applicationVersion = identity_.applicationVersion;
    ErrorCode result = proxy_->connect(data);
    // Only a successful connect changes the environment; after a failure the provider keeps its
    // former value.
    if (!result.failed()) provider_.getServerEnvironment().setEnvironment(proxy_->getServerEnvironmentType());
    return result;
}

ErrorCode ClientImpl::disconnect() {
    if (!proxy_) return {};
    spdlog::info("Disconnecting client {}{}" VELK_NBSP "with senderID {}", textForLog(identity_.applicationName),
                 textForLog(identity_.applicationVersion), textForLog(identity_.senderID));
    (void)proxy_->disconnect(identity_.senderID);
    // Released after the goodbye, whose result is ignored. A second call then returns at the first
    // check, so the service is told once per proxy.
    proxy_.reset();
    openFailures_.reportCounted();  // while the product's log still takes it
    return {};
}

ErrorCode ClientImpl::openDesktopApp() {
    // A missing proxy counts as a failure like any other and joins the same logged run.
    const ErrorCode result = proxy_ ? proxy_->openDesktopApp() : makeVelkCode(VelkGeneralFailure);
    if (result.failed())
        openFailures_.failed("Failed to open the desktop app: " + result.toString());
    else
        openFailures_.succeeded();
    return result;
}

void ClientImpl::showMinimumVersionWarning() {
    if (proxy_) (void)proxy_->showMinimumVersionWarning(identity_.senderID);
}

}  // namespace Brannor::Velk
