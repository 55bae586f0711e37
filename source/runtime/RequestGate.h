#pragma once

#include "account/HttpTypes.h"
#include "account/ITransfer.h"
#include "runtime/AuthorizationHeaders.h"
#include "runtime/RuntimeServiceDependencies.h"

#include <spdlog/spdlog.h>

#include <functional>
#include <utility>
#include <vector>

namespace BrannorRuntime {

// The texts by which the two workers tell their gate apart.
struct RequestGateTexts {
    const char* offline;         // warning; no placeholder
    const char* refreshRunning;  // info; "{}" is the queue size counting the request
};

// What every request passes before it goes to the network: the internet test, a running token
// refresh (the request waits in the queue), the authorization headers (a triggered refresh makes it
// wait too), then the worker's start step. Runs on the main thread only.
template <typename Request>
class RequestGate {
public:
    using OfflineAnswer = std::function<void(const Request&)>;
    using StartStep = std::function<void(const Request&, const Brannor::Velk::HttpParameterList&)>;

    RequestGate(const RuntimeServiceDependencies& dependencies, RequestGateTexts texts, OfflineAnswer offline,
                StartStep start)
        : dependencies_(dependencies), texts_(texts), offline_(std::move(offline)), start_(std::move(start)) {}

    void admit(const Request& request) { run(Queued{request, TokenRefreshUse::MayTrigger}); }

    // Once per pass: when no refresh is pending, the whole queue runs the gate again, in order.
    void retryQueued() {
        if (!dependencies_.tokenRefresher.isAsyncTokenRefreshDone() || queue_.empty()) return;
        spdlog::info("Token refresh ready, retrying {} queued requests", queue_.size());
        std::vector<Queued> waiting = std::move(queue_);
        queue_.clear();
        for (Queued& queued : waiting) {
            queued.use = TokenRefreshUse::AlreadyWaited;
            run(std::move(queued));
        }
    }

    std::size_t queueSize() const { return queue_.size(); }

private:
    struct Queued {
        Request request;
        TokenRefreshUse use;
    };

    void run(Queued queued) {
        if (!dependencies_.transfer.checkInternetConnection()) {
            spdlog::warn(fmt::runtime(texts_.offline));
            offline_(queued.request);
            return;
        }
        if (!dependencies_.tokenRefresher.isAsyncTokenRefreshDone()) {
            spdlog::info(fmt::runtime(texts_.refreshRunning), queue_.size() + 1);
            queue_.push_back(std::move(queued));
            return;
        }
        const auto headers = buildAuthorizationHeaders(dependencies_.storage, dependencies_.timestampProvider,
                                                       dependencies_.tokenRefresher, queued.use);
        if (!headers) {
            spdlog::info("Token refresh triggered in service, queuing request. Queue size: {}", queue_.size() + 1);
            queue_.push_back(std::move(queued));
            return;
        }
        start_(queued.request, *headers);
    }

    RuntimeServiceDependencies dependencies_;
    RequestGateTexts texts_;
    OfflineAnswer offline_;
    StartStep start_;
    std::vector<Queued> queue_;
};

}  // namespace BrannorRuntime
