#include "ResultDeliveryWorker.h"

#include "ResultObjects.h"
#include "foundation/LogText.h"

#include <spdlog/spdlog.h>

#include <chrono>

namespace BrannorRuntime {

using namespace Brannor::Velk;

namespace {

template <typename Callback> Callback* queryCallback(IOrbase* hostCallbacks) {
    if (!hostCallbacks) return nullptr;
    void* found = nullptr;
    if (hostCallbacks->queryInterface(Callback::iid, &found) != kOrbaseOk || !found) return nullptr;
    return static_cast<Callback*>(found);
}

template <typename Future> bool isReady(Future& future) {
    return future.valid() && future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

void deliverAtrionContentResult(IOrbase* hostCallbacks, std::future<AtrionContentDownloadResult>& future) {
    auto* callback = queryCallback<Access::IAtrionContentDownloadCallback>(hostCallbacks);
    if (!callback) return;
    try {
        const AtrionContentDownloadResult result = future.get();
        auto* object = new DovAtrionContentDownloadResult(result.success ? 1 : 0, result.value);
        (void)callback->onAtrionContentDownloadResult(object);
        // Released, not destroyed: a product that took a reference keeps the object.
        object->release();
    } catch (const std::exception& e) {
        spdlog::error("Delivering an atrion content download result failed: {}", textForLog(e.what()));
    }
    callback->release();
}

void deliverVersionCheckResult(IOrbase* hostCallbacks, std::future<VersionCheckResult>& future) {
    auto* callback = queryCallback<Access::IVersionCheckCallback>(hostCallbacks);
    if (!callback) return;
    try {
        const VersionCheckResult result = future.get();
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

ResultDeliveryWorker::ResultDeliveryWorker(IOrbase* hostCallbacks, std::function<void()> poll,
                                           std::function<void(std::int32_t)> delivered)
    : hostCallbacks_(hostCallbacks), poll_(std::move(poll)), delivered_(std::move(delivered)) {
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

void ResultDeliveryWorker::add(PendingResult result) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(result));
    ++count_;
}

void ResultDeliveryWorker::stop() {
    stopFlag_ = true;
    if (thread_.joinable()) {
        if (thread_.get_id() != std::this_thread::get_id()) {
            thread_.join();
        } else if (looping_) {
            // Called from inside a callback: the loop still walks the list and clears it itself.
            return;
        } else {
            thread_.detach();
        }
    }
    std::lock_guard lock(mutex_);
    pending_.clear();
    count_ = 0;
}

std::size_t ResultDeliveryWorker::pendingCount() const {
    std::lock_guard lock(mutex_);
    return count_;
}

bool ResultDeliveryWorker::deferUntilDelivered(std::function<void()> step) {
    if (!looping_ || std::this_thread::get_id() != thread_.get_id()) return false;
    deferred_.push_back(std::move(step));
    stopFlag_ = true;
    return true;
}

void ResultDeliveryWorker::deliver(PendingResult& result) {
    if (result.future.index() == 1)
        deliverVersionCheckResult(hostCallbacks_, std::get<1>(result.future));
    else
        deliverAtrionContentResult(hostCallbacks_, std::get<0>(result.future));
    if (delivered_) delivered_(result.requestID);
}

std::vector<std::function<void()>> ResultDeliveryWorker::run() {
    using Clock = std::chrono::steady_clock;
    while (!stopFlag_) {
        try {
            if (poll_) poll_();
            std::unique_lock lock(mutex_);
            auto it = pending_.begin();
            while (it != pending_.end() && !stopFlag_) {
                lock.unlock();
                // Entries stay in place while unlocked: only this thread removes them (stop joins first).
                const bool ready = std::visit([](auto& future) { return isReady(future); }, it->future);
                if (!ready) {
                    if (poll_) poll_();
                    lock.lock();
                    ++it;
                    continue;
                }
                deliver(*it);
                lock.lock();
                it = pending_.erase(it);
                --count_;
            }
            lock.unlock();
        } catch (const std::exception& e) {
            spdlog::error("Result delivery failed: {}", textForLog(e.what()));
        }
        const Clock::time_point passEnd = Clock::now();
        if (!stopFlag_) std::this_thread::sleep_until(passEnd + std::chrono::milliseconds(10));
    }
    looping_ = false;
    return std::move(deferred_);
}

}  // namespace BrannorRuntime
