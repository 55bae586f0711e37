/*
 * Connects runtime clients with two workers, one for content and one for version checks. A request
 * goes straight to its worker, and the worker hands each result with a sender ID to a callback,
 * which looks the client up in the session table at that moment. Results of either worker can
 * therefore arrive after the client has left or connected again. The owner has to call
 * processResults regularly for later results to be delivered.
 */
#include "runtime/RuntimeService.h"

#include "foundation/LogText.h"
#include "runtime/AtrionContentDownloader.h"
#include "runtime/ContentCache.h"
#include "runtime/VersionChecker.h"

#include <spdlog/spdlog.h>

#include <map>

namespace BrannorRuntime {

using namespace Brannor::Velk;

struct RuntimeService::Impl {
    // Both callbacks capture this, so an Impl must keep its address while the workers live;
    // holding it through a unique_ptr ensures that.
    explicit Impl(const RuntimeServiceDependencies& dependencies)
        : contentWorker(dependencies,
                        [this](const AtrionContentDownloadResult& result, const SenderID& senderID) {
                            spdlog::info(
                                "Notifying client with senderID {} of atrion content download result | success: {}",
                                textForLog(senderID.value()), result.success);
                            // The local shared_ptr keeps the handle alive during the call, even if
                            // the client's session is removed meanwhile.
                            if (const auto client = clientOf(senderID)) client->onAtrionContentDownloadResult(result);
                        }),
          versionWorker(dependencies, [this](const VersionCheckResult& result, const SenderID& senderID) {
              spdlog::info("Notifying client with senderID {} of version check result.", textForLog(senderID.value()));
              if (const auto client = clientOf(senderID)) client->onVersionCheckResult(result);
          }) {}

    // The session's handle, or none when the client has left (its result is then dropped).
    std::shared_ptr<IRuntimeServiceClient> clientOf(const SenderID& senderID) const {
        const auto session = sessions.find(senderID.value());
        return session == sessions.end() ? nullptr : session->second.client;
    }

    // Declared before the workers, so it is destroyed after them and their callbacks never meet a
    // dead table.
    std::map<std::string, RuntimeClientSession> sessions;
    AtrionContentDownloader contentWorker;
    VersionChecker versionWorker;
};

RuntimeService::RuntimeService(const RuntimeServiceDependencies& dependencies)
    : impl_(std::make_unique<Impl>(dependencies)) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
RuntimeService::~RuntimeService() = default;

ErrorCode RuntimeService::connect(const RuntimeClientSession& session) {
    // After a reconnect under the same ID, results of requests still under way go to the new
    // handle.
    impl_->sessions[session.senderID] = session;
    return {};
}

ErrorCode RuntimeService::disconnect(const std::string& senderID) {
    spdlog::info("Removing client {}", textForLog(senderID));
    // An unknown ID is only logged, so disconnecting twice does no harm.
    if (impl_->sessions.erase(senderID) == 0) {
        spdlog::warn("Can't find session for client {}", textForLog(senderID));
    } else {
        spdlog::info("Client successfully removed");
    }
    return {};
}

// The returned success means only that the request was passed on; its outcome travels through the
// client handle.
ErrorCode RuntimeService::downloadAtrionContent(const AtrionContentRequest& request) {
    spdlog::info("Download atrion content requested for: {}", textForLog(contentKey(request)));
    impl_->contentWorker.download(request);
    return {};
}

ErrorCode RuntimeService::checkUpdateAvailable(const VersionCheckRequest& request) {
    spdlog::info("Version check requested for: guid: {} platform: {} installedVersion: {}", textForLog(request.value),
                 textForLog(request.platform), textForLog(request.version));
    impl_->versionWorker.check(request);
    return {};
}

bool RuntimeService::isIdle() const {
    return !impl_->contentWorker.hasPendingJobs() && !impl_->versionWorker.hasPendingJobs();
}

bool RuntimeService::hasBackgroundWork() const {
    return !isIdle() || impl_->contentWorker.hasQueuedRequests() || impl_->versionWorker.hasQueuedRequests();
}

void RuntimeService::processResults() {
    impl_->contentWorker.processResults();
    impl_->versionWorker.processResults();
}

}  // namespace BrannorRuntime
