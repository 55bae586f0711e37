/*
 * Implements the session that a host holds: starting it, sending requests and ending it.
 * startSession connects a client first and creates the delivery worker after that, so the presence
 * of the worker tells the request methods that the session was started. Requests go to the client,
 * and their results come back through the worker to the host's callbacks. Ending or destroying a
 * session from within such a callback is postponed until the callback has returned, because the
 * delivery thread is still using the session.
 */
#include "RuntimeAccess.h"

#include "RuntimeLogging.h"
#include "client/connection/ClientSideHollinIPCProxy.h"
#include "client/connection/ClientSocket.h"
#include "foundation/VelkErrorCategory.h"

#include <spdlog/spdlog.h>

#include <array>
#include <cstring>
#include <string>

namespace BrannorRuntime {

using namespace Brannor::Velk;

namespace {

// Shared by the sessions of the process, so two of them do not draw the same number; counting
// starts at 0.
std::atomic<std::int32_t> nextRequestID{0};

// Swallows errors of the logging itself, because it is called from destructors, where an escaping
// exception would terminate the process.
void logCaught(const char* operation, const std::exception* e) {
    try {
        if (e)
            spdlog::error("{} failed: {}", operation, e->what());
        else
            spdlog::error("{} failed", operation);
    } catch (...) {
    }
}

// Copies the product's texts as valid UTF-8, unless they alone are more than the service accepts:
// then the request is refused at once, and a text that large is neither copied nor checked.
template <std::size_t N>
ErrorCode takeTexts(const std::array<const char*, N>& texts, const std::array<std::string*, N>& into) {
    std::size_t bytes = 0;
    // A null text counts as 0 bytes: "abc", null and "de" add up to 5. The sum is checked before
    // anything is copied, so after a refusal the target strings are unchanged.
    for (const char* text : texts) bytes += text ? std::strlen(text) : 0;
    if (ErrorCode refused = checkRequestTextSize(bytes); refused.failed()) return refused;
    for (std::size_t i = 0; i < N; ++i) *into[i] = productText(texts[i]);
    return {};
}

}  // namespace

std::int32_t takeNextRequestID() { return nextRequestID.fetch_add(1); }

RuntimeAccessImpl::~RuntimeAccessImpl() {
    try {
        // The order matters. Delivery stops first, then the client loses its pointer to the
        // worker, and then the worker can go. The link goes before the client, because its failure
        // handler holds a plain pointer to the client.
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
        // The name and version are joined without a separator: "App" and "1.2" give "App1.2".
        attachClientLogger(impl.hostCallbacks, name + version);
    }
    ErrorCode result;
    try {
        const ClientIdentity identity = makeClientIdentity(name, version, allowMultiple, &ClientSideHollinIPCProxy::addressOf);
        result = impl.client->connect(impl.serviceLink, identity);
        if (!result.failed()) {
            // Created after a successful connect, so a failed start leaves no delivery thread
            // behind. The client learns of the worker last, when it is ready to take results.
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
    // Logged before the client logger is detached below, so that the host's log can still receive
    // the reason.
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
    // Without a worker there is no delivery thread to wait for, and the state is destroyed as an
    // ordinary member.
    if (!worker) return;
    // std::function needs a copyable callable, which a shared_ptr in the capture allows. If the
    // step is deferred, it holds the last reference, and the state is destroyed on the delivery
    // thread. Otherwise the step is discarded, and the state is destroyed here when this local
    // variable goes out of scope.
    std::shared_ptr<RuntimeAccessImpl> state(std::move(impl_));
    try {
        (void)worker->deferUntilDelivered([state]() mutable { state.reset(); });
    } catch (const std::exception& e) {
        logCaught("Destroying the session", &e);
    }
}

// Stopping delivery first means that no callback is running or can follow once the client
// disconnects. The deferred path passes false, because there the loop has already ended.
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
        // A session that did not start accepts the call and does nothing. The return value is
        // kOrbaseOk here as well, so it does not tell the host whether a request was sent.
        if (!impl_->deliveryWorker || !impl_->client) return kOrbaseOk;
        AtrionContentRequest record;
        ErrorCode refused;
        // A null request is still submitted, with empty texts and a number of its own.
        if (request) {
            // The getters in slot order, each once.
            const std::array<const char*, 7> texts{request->getCompany(),          request->getApplicationName(),
                                                   request->getApplicationDerivate(), request->getApplicationVersion(),
                                                   request->getLanguage(),         request->getLicenseType(),
                                                   request->getValue()};
            refused = takeTexts(texts, {&record.company, &record.applicationName, &record.applicationDerivate,
                                        &record.applicationVersion, &record.language, &record.licenseType,
                                        &record.value});
        }
        record.requestID = takeNextRequestID();
        // A refused request is handed over too, together with its error and without the texts, so
        // the client can deal with it under its request number.
        impl_->client->submitAtrionContentRequest(std::move(record), refused);
    } catch (const std::exception& e) {
        logCaught("startAtrionContentDownload", &e);
    }
    return kOrbaseOk;
}

OrbaseResult RuntimeAccess::startVersionCheck(const char* platform, const char* version, const char* value) {
    try {
        if (!impl_->deliveryWorker || !impl_->client) return kOrbaseOk;
        VersionCheckRequest record;
        // Null arguments are allowed and count as 0 bytes. The texts are taken over before the
        // call returns, so the host may free its own afterwards.
        const ErrorCode refused = takeTexts(std::array<const char*, 3>{platform, version, value},
                                            {&record.platform, &record.version, &record.value});
        record.requestID = takeNextRequestID();
        impl_->client->submitVersionCheckRequest(std::move(record), refused);
    } catch (const std::exception& e) {
        logCaught("startVersionCheck", &e);
    }
    return kOrbaseOk;
}

}  // namespace BrannorRuntime
