/*
 * Carries request results from the session to the host's callbacks on a thread of its own. ready()
 * puts a result into the queue, run() takes it out and deliver() picks the callback interface by
 * the result's type. The queue and the stop flag are guarded by one mutex, which is released
 * during a callback so that new results can still be queued. Steps deferred from within a callback
 * run after the loop, when the thread no longer touches the worker.
 */
#include "ResultDeliveryWorker.h"

#include "ResultObjects.h"
#include "foundation/LogText.h"

#include <spdlog/spdlog.h>

namespace BrannorRuntime {

using namespace Brannor::Velk;

namespace {

// Gives null when there is no host, when the host refuses the interface or when it reports success
// without a pointer. A non-null result must be released by the caller. The cast from void* is
// valid just when the host stored a pointer of exactly this interface type.
template <typename Callback> Callback* queryCallback(IOrbase* hostCallbacks) {
    if (!hostCallbacks) return nullptr;
    void* found = nullptr;
    if (hostCallbacks->queryInterface(Callback::iid, &found) != kOrbaseOk || !found) return nullptr;
    return static_cast<Callback*>(found);
}

}  // namespace

void deliverAtrionContentResult(IOrbase* hostCallbacks, const AtrionContentDownloadResult& result) {
    auto* callback = queryCallback<Access::IAtrionContentDownloadCallback>(hostCallbacks);
    if (!callback) return;
    try {
        auto* object = new DovAtrionContentDownloadResult(result.success ? 1 : 0, result.value);
        (void)callback->onAtrionContentDownloadResult(object);
        // Released, not destroyed: a product that took a reference keeps the object.
        object->release();
    } catch (const std::exception& e) {
        spdlog::error("Delivering an atrion content download result failed: {}", textForLog(e.what()));
    }
    callback->release();
}

void deliverVersionCheckResult(IOrbase* hostCallbacks, const VersionCheckResult& result) {
    auto* callback = queryCallback<Access::IVersionCheckCallback>(hostCallbacks);
    if (!callback) return;
    try {
        auto* maintenance = new DovVersionCheckResult(result.maintenanceVersion, result.maintenanceVersionData);
        auto* major = new DovVersionCheckResult(result.majorVersion, result.majorVersionData);
        (void)callback->onVersionCheckResult(maintenance, major);
        maintenance->release();
        major->release();
    } catch (const std::exception& e) {
        spdlog::error("Delivering a version check result failed: {}", textForLog(e.what()));
    }
    callback->release();
}

ResultDeliveryWorker::ResultDeliveryWorker(IOrbase* hostCallbacks, std::function<void(std::int32_t)> delivered)
    : hostCallbacks_(hostCallbacks), delivered_(std::move(delivered)) {
    // Set before the thread starts: set afterwards, it could overwrite the false that run() writes
    // at its end.
    looping_ = true;
    thread_ = std::thread([this] {
        // A deferred step may end the session and destroy this worker: nothing of it is used after.
        for (auto& step : run()) {
            try {
                step();
            } catch (const std::exception& e) {
                spdlog::error("Ending the session after a result callback failed: {}", textForLog(e.what()));
            }
        }
    });
}

ResultDeliveryWorker::~ResultDeliveryWorker() { stop(); }

void ResultDeliveryWorker::ready(std::int32_t requestID, RequestResult result) {
    {
        std::lock_guard lock(mutex_);
        if (stopFlag_) return;
        ready_.push_back(Ready{requestID, std::move(result)});
    }
    wake_.notify_one();
}

void ResultDeliveryWorker::stop() {
    {
        std::lock_guard lock(mutex_);
        stopFlag_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        // A thread cannot join itself. Once the loop has ended, a deferred step may be destroying
        // the worker on this very thread, and a std::thread that is still joinable at its
        // destruction would terminate the process; hence the detach.
        if (thread_.get_id() != std::this_thread::get_id()) {
            thread_.join();
        } else if (looping_) {
            // Called from inside a callback: the loop ends after it and clears the lists itself.
            return;
        } else {
            thread_.detach();
        }
    }
    std::lock_guard lock(mutex_);
    ready_.clear();
}

bool ResultDeliveryWorker::deferUntilDelivered(std::function<void()> step) {
    // The thread check is what allows deferred_ to be used without the lock: other threads turn
    // back here.
    if (!looping_ || std::this_thread::get_id() != thread_.get_id()) return false;
    deferred_.push_back(std::move(step));
    std::lock_guard lock(mutex_);
    stopFlag_ = true;
    return true;
}

void ResultDeliveryWorker::deliver(const Ready& ready) {
    if (const auto* version = std::get_if<VersionCheckResult>(&ready.result))
        deliverVersionCheckResult(hostCallbacks_, *version);
    else
        deliverAtrionContentResult(hostCallbacks_, std::get<AtrionContentDownloadResult>(ready.result));
    // Runs after the callback has returned, and also when the host has no callback for this kind
    // of result, so that the request is forgotten either way.
    if (delivered_) delivered_(ready.requestID);
}

std::vector<std::function<void()>> ResultDeliveryWorker::run() {
    std::unique_lock lock(mutex_);
    while (!stopFlag_) {
        wake_.wait(lock, [this] { return stopFlag_ || !ready_.empty(); });
        if (stopFlag_) break;
        // Moved out under the lock, so the callback works on a result that the queue no longer
        // holds.
        const Ready next = std::move(ready_.front());
        ready_.pop_front();
        lock.unlock();
        try {
            deliver(next);
        } catch (const std::exception& e) {
            spdlog::error("Result delivery failed: {}", textForLog(e.what()));
        }
        lock.lock();
    }
    // What is still queued is dropped: with three results waiting and a stop during the first
    // callback, the other two are not delivered. The steps move to the thread's own stack, since
    // one of them may destroy this worker and deferred_ with it.
    ready_.clear();
    looping_ = false;
    return std::move(deferred_);
}

}  // namespace BrannorRuntime
