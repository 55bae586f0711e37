#include "RuntimeAccess.h"

#include "RuntimeLogging.h"
#include "client/connection/ClientSideHollinIPCProxy.h"
#include "foundation/VelkErrorCategory.h"

#include <spdlog/spdlog.h>

namespace BrannorRuntime {

using namespace Brannor::Velk;

namespace {

std::atomic<std::int32_t> nextRequestID{0};

void logCaught(const char* operation, const std::exception* e) {
    try {
        if (e)
            spdlog::error("{} failed: {}", operation, e->what());
        else
            spdlog::error("{} failed", operation);
    } catch (...) {
    }
}

}  // namespace

std::int32_t takeNextRequestID() { return nextRequestID.fetch_add(1); }

RuntimeAccessImpl::~RuntimeAccessImpl() {
    try {
        if (deliveryWorker) deliveryWorker->stop();
        // The session's thread may still fill results until the client has gone.
        if (client) client->setResultSink(nullptr);
        deliveryWorker.reset();
        serviceLink.reset();
        client.reset();
    } catch (const std::exception& e) {
        logCaught("Destroying the session", &e);
    }
}

bool RuntimeAccess::startSession(IClientApplicationInfo* info) {
    RuntimeAccessImpl& impl = *impl_;
    impl.client = std::make_unique<Client>();
    Client* client = impl.client.get();
    impl.serviceLink = std::make_shared<RuntimeServicesProxy>(
        *client, [client](const std::string& reason) { client->failUnanswered(reason); });
    const std::string name = productText(info->getApplicationName());
    const std::string version = productText(info->getApplicationVersion());
    const bool allowMultiple = info->allowsMultipleInstances();
    {
        std::lock_guard lock(impl.mutex);
        attachClientLogger(impl.hostCallbacks, name + version);
    }
    ErrorCode result;
    try {
        const ClientIdentity identity = makeClientIdentity(name, version, allowMultiple, &ClientSideHollinIPCProxy::addressOf);
        result = impl.client->connect(impl.serviceLink, identity);
        if (!result.failed()) {
            impl.deliveryWorker = std::make_unique<ResultDeliveryWorker>(
                impl.hostCallbacks, [client](std::int32_t id) { client->eraseRequest(id); });
            client->setResultSink(impl.deliveryWorker.get());
            return true;
        }
    } catch (const std::exception& e) {
        result = makeVelkError(e, "Starting the session failed", "startSession");
        // Connected but without a delivery thread: the service must not keep the session.
        try {
            if (impl.client) impl.client->disconnect();
        } catch (const std::exception&) {
        }
    }
    spdlog::error("{}", result.toString());
    impl.serviceLink.reset();
    impl.client.reset();
    {
        std::lock_guard lock(impl.mutex);
        detachClientLogger(impl.hostCallbacks);
    }
    return false;
}

RuntimeAccess::~RuntimeAccess() {
    // The last release from inside a result callback: the session goes once the callback has
    // returned, since the delivery thread still uses it until then.
    ResultDeliveryWorker* worker = impl_ ? impl_->deliveryWorker.get() : nullptr;
    if (!worker) return;
    std::shared_ptr<RuntimeAccessImpl> state(std::move(impl_));
    try {
        (void)worker->deferUntilDelivered([state]() mutable { state.reset(); });
    } catch (const std::exception& e) {
        logCaught("Destroying the session", &e);
    }
}

void RuntimeAccessImpl::end(bool stopDelivery) {
    if (stopDelivery && deliveryWorker) deliveryWorker->stop();
    if (client) client->disconnect();
    std::lock_guard lock(mutex);
    detachClientLogger(hostCallbacks);
}

OrbaseResult RuntimeAccess::endSession() {
    try {
        RuntimeAccessImpl* impl = impl_.get();
        // From inside a result callback the delivery thread cannot be joined: it ends the session
        // itself once the callback has returned.
        if (impl->deliveryWorker && impl->deliveryWorker->deferUntilDelivered([impl] { impl->end(false); })) {
            spdlog::warn("endSession was called from inside a result callback: the session ends after the callback");
            return kOrbaseOk;
        }
        impl->end(true);
    } catch (const std::exception& e) {
        logCaught("endSession", &e);
    }
    return kOrbaseOk;
}

OrbaseResult RuntimeAccess::startAtrionContentDownload(Access::IAtrionContentRequest* request) {
    try {
        if (!impl_->deliveryWorker || !impl_->client) return kOrbaseOk;
        AtrionContentRequest record;
        if (request) {
            record.company = productText(request->getCompany());
            record.applicationName = productText(request->getApplicationName());
            record.applicationDerivate = productText(request->getApplicationDerivate());
            record.applicationVersion = productText(request->getApplicationVersion());
            record.language = productText(request->getLanguage());
            record.licenseType = productText(request->getLicenseType());
            record.value = productText(request->getValue());
        }
        record.requestID = takeNextRequestID();
        impl_->client->submitAtrionContentRequest(std::move(record));
    } catch (const std::exception& e) {
        logCaught("startAtrionContentDownload", &e);
    }
    return kOrbaseOk;
}

OrbaseResult RuntimeAccess::startVersionCheck(const char* platform, const char* version, const char* value) {
    try {
        if (!impl_->deliveryWorker || !impl_->client) return kOrbaseOk;
        VersionCheckRequest record;
        record.platform = productText(platform);
        record.version = productText(version);
        record.value = productText(value);
        record.requestID = takeNextRequestID();
        impl_->client->submitVersionCheckRequest(std::move(record));
    } catch (const std::exception& e) {
        logCaught("startVersionCheck", &e);
    }
    return kOrbaseOk;
}

}  // namespace BrannorRuntime
