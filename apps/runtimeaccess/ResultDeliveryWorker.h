#pragma once

#include "ipc/PayloadRecords.h"
#include "velk/IOrbase.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <list>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

namespace BrannorRuntime {

// A request whose result the product is still to receive.
struct PendingResult {
    std::int32_t requestID = -1;
    std::variant<std::future<Brannor::Velk::AtrionContentDownloadResult>, std::future<Brannor::Velk::VersionCheckResult>>
        future;
};

// The delivery thread of a session: keeps the session socket read, and hands each result whose
// slot was filled to the product's callbacks, with no lock held.
class ResultDeliveryWorker {
public:
    ResultDeliveryWorker(Brannor::Velk::IOrbase* hostCallbacks, std::function<void()> poll,
                         std::function<void(std::int32_t)> delivered);
    ~ResultDeliveryWorker();
    ResultDeliveryWorker(const ResultDeliveryWorker&) = delete;
    ResultDeliveryWorker& operator=(const ResultDeliveryWorker&) = delete;

    void add(PendingResult result);
    // Joins the thread and drops every pending result undelivered; a second call does nothing.
    // On the delivery thread itself, once its loop has ended, the thread is let go instead.
    void stop();
    std::size_t pendingCount() const;
    bool started() const { return thread_.joinable() || stopFlag_; }

    // From inside a product's callback (on the delivery thread): the loop ends after that callback,
    // and then the thread runs the steps in order; they may destroy this worker. Elsewhere: false,
    // and nothing is kept.
    bool deferUntilDelivered(std::function<void()> step);

private:
    // The steps deferred during the loop, moved out of the worker.
    std::vector<std::function<void()>> run();
    void deliver(PendingResult& result);

    Brannor::Velk::IOrbase* hostCallbacks_;
    std::list<PendingResult> pending_;
    std::size_t count_ = 0;
    std::function<void()> poll_;
    std::function<void(std::int32_t)> delivered_;
    std::atomic<bool> stopFlag_{false};
    std::atomic<bool> looping_{false};
    std::vector<std::function<void()>> deferred_;  // delivery thread only
    mutable std::mutex mutex_;
    std::thread thread_;
};

// Hand one result to the product's callback interface of its kind, when it has one.
void deliverAtrionContentResult(Brannor::Velk::IOrbase* hostCallbacks,
                                std::future<Brannor::Velk::AtrionContentDownloadResult>& future);
void deliverVersionCheckResult(Brannor::Velk::IOrbase* hostCallbacks,
                               std::future<Brannor::Velk::VersionCheckResult>& future);

}  // namespace BrannorRuntime
