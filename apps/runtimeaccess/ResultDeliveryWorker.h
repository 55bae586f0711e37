#pragma once

#include "ResultSink.h"
#include "velk/IOrbase.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace BrannorRuntime {

// The delivery thread of a session: hands each result to the product's callbacks once, in the
// order the results arrived, with no lock held. It sleeps until a result is ready: the results are
// taken off the socket by the session's own thread, so a slow callback leaves nothing there.
class ResultDeliveryWorker final : public IResultSink {
public:
    ResultDeliveryWorker(Brannor::Velk::IOrbase* hostCallbacks, std::function<void(std::int32_t)> delivered);
    ~ResultDeliveryWorker();
    ResultDeliveryWorker(const ResultDeliveryWorker&) = delete;
    ResultDeliveryWorker& operator=(const ResultDeliveryWorker&) = delete;

    // Queues the result and wakes the thread; once stopped, the result is dropped.
    void ready(std::int32_t requestID, RequestResult result) override;
    // Joins the thread and drops every queued result undelivered; a second call does nothing.
    // On the delivery thread itself, once its loop has ended, the thread is let go instead.
    void stop();

    // From inside a product's callback (on the delivery thread): the loop ends after that callback,
    // and then the thread runs the steps in order; they may destroy this worker. Elsewhere: false,
    // and nothing is kept.
    bool deferUntilDelivered(std::function<void()> step);

private:
    struct Ready {
        std::int32_t requestID;
        RequestResult result;
    };

    // The steps deferred during the loop, moved out of the worker.
    std::vector<std::function<void()>> run();
    void deliver(const Ready& ready);

    Brannor::Velk::IOrbase* hostCallbacks_;
    std::deque<Ready> ready_;  // in the order the results arrived
    std::function<void(std::int32_t)> delivered_;
    std::atomic<bool> stopFlag_{false};  // set under mutex_
    std::atomic<bool> looping_{false};
    std::vector<std::function<void()>> deferred_;  // delivery thread only
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
};

// Hand one result to the product's callback interface of its kind, when it has one.
void deliverAtrionContentResult(Brannor::Velk::IOrbase* hostCallbacks,
                                const Brannor::Velk::AtrionContentDownloadResult& result);
void deliverVersionCheckResult(Brannor::Velk::IOrbase* hostCallbacks, const Brannor::Velk::VersionCheckResult& result);

}  // namespace BrannorRuntime
