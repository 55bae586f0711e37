#include "client/corlin/VelkAccess.h"

#include "client/corlin/ClientLogging.h"
#include "client/keepalive/KeepAliveWorker.h"
#include "foundation/VelkErrorCategory.h"

#include <spdlog/spdlog.h>

#include <exception>
#include <functional>

namespace Brannor::Velk {

namespace {

// No exception may reach the product: each one is logged and turned into the failure result.
template <typename Action> bool guarded(const char* operation, Action&& action) {
    try {
        action();
        return true;
    } catch (const std::exception& e) {
        try {
            spdlog::error("{} failed: {}", operation, e.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            spdlog::error("{} failed", operation);
        } catch (...) {
        }
    }
    return false;
}

// Inside a log callback on a keep-alive thread that thread is in the middle of the link's own
// ping exchange (its socket's lock held): the object can only end once the callback has
// returned. The product's log target gets nothing more from now on.
bool deferToKeepAliveThread(VelkAccessImpl& impl, std::function<void()> step) {
    if (!KeepAliveWorker::deferUntilCheckEnds(std::move(step))) return false;
    impl.leaving = true;
    withdrawClientLogTarget(impl.logTarget);
    return true;
}

}  // namespace

VelkAccessImpl::~VelkAccessImpl() {
    guarded("Destroying the client service", [this] {
        shutdown();
        client.reset();
        proxyHolder.reset();
    });
}

void VelkAccessImpl::shutdown() {
    if (!initialised) return;
    if (client) (void)client->disconnect();
    {
        std::lock_guard lock(mutex);
        detachClientLogger(logTarget);
    }
    initialised = false;
}

bool VelkAccess::initialise(IClientApplicationInfo* info) {
    if (!info) return false;
    VelkAccessImpl& impl = *impl_;
    impl.proxyHolder = std::make_unique<std::shared_ptr<ClientSideHollinIPCProxy>>();
    impl.client = std::make_unique<Client>(impl.provider);

    const std::string name = productText(info->getApplicationName());
    const std::string version = productText(info->getApplicationVersion());
    const bool allowMultiple = info->allowsMultipleInstances();
    auto proxy = std::make_shared<ClientSideHollinIPCProxy>(allowMultiple);
    *impl.proxyHolder = proxy;
    impl.client->setServiceProxy(proxy);
    {
        std::lock_guard lock(impl.mutex);
        impl.logTarget = attachClientLogger(impl.hostContext, name + version);
    }

    ErrorCode result;
    try {
        const ClientIdentity identity =
            makeClientIdentity(name, version, allowMultiple, &ClientSideHollinIPCProxy::addressOf);
        (void)impl.client->initialise(identity);
        result = proxy->initialiseServiceConnection(identity.senderID);
        if (!result.failed()) result = impl.client->connect();
    } catch (const std::exception& e) {
        // The attach above is undone below, as for any failed connection.
        result = makeVelkError(e, "Initialising the client failed", "initialise");
    }
    if (!result.failed()) {
        impl.initialised = true;
        return true;
    }
    spdlog::error("{}", result.toString());
    impl.client.reset();
    {
        std::lock_guard lock(impl.mutex);
        detachClientLogger(impl.logTarget);
    }
    return false;
}

VelkAccess::~VelkAccess() {
    if (!impl_) return;
    std::shared_ptr<VelkAccessImpl> impl = std::move(impl_);
    guarded("Releasing the client service", [&] {
        (void)deferToKeepAliveThread(*impl, [impl]() mutable { impl.reset(); });
    });
    // Not deferred: the last reference goes here.
}

void VelkAccess::showMinimumVersionWarning() {
    if (impl_ && impl_->client) impl_->client->showMinimumVersionWarning();
}

OrbaseResult VelkAccess::openDesktopApp() {
    OrbaseResult outcome = kOrbaseNotDone;
    guarded("openDesktopApp", [&] {
        if (!impl_ || !impl_->client || impl_->leaving) return;
        outcome = impl_->client->openDesktopApp().failed() ? kOrbaseNotDone : kOrbaseOk;
    });
    return outcome;
}

OrbaseResult VelkAccess::shutdown() {
    if (!impl_) return kOrbaseNotDone;
    guarded("shutdown", [&] {
        if (impl_->leaving) return;
        std::shared_ptr<VelkAccessImpl> impl = impl_;
        if (deferToKeepAliveThread(*impl, [impl] { impl->shutdown(); })) return;
        impl->shutdown();
    });
    return kOrbaseOk;
}

}  // namespace Brannor::Velk
