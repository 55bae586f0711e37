/*
 * Combines a polled lock state with bind notifications to report the service's end and start. Both
 * paths share running_, and stopped_ silences both.
 */
#include "ServiceLinkWatch.h"

#include <spdlog/spdlog.h>

namespace Brannor::Velk {

ServiceLinkWatch::ServiceLinkWatch(std::function<bool()> serviceRunning, std::unique_ptr<IEndpointBindWatch> bindWatch,
                                   std::chrono::milliseconds period)
    : serviceRunning_(std::move(serviceRunning)), bindWatch_(std::move(bindWatch)) {
    timer_.setInterval(period);
    connect(&timer_, &QTimer::timeout, this, &ServiceLinkWatch::check);
}

void ServiceLinkWatch::start() {
    running_ = serviceRunning_();
    // The callback reports a start without looking at running_: a restart between two polls gives
    // serviceStarted with no serviceEnded before it.
    bindsSeen_ = bindWatch_ && bindWatch_->start([this] {
        if (stopped_) return;
        spdlog::info("The service's desktop-app endpoint was bound anew");
        running_ = true;
        emit serviceStarted();
    });
    timer_.start();
}

void ServiceLinkWatch::stop() {
    // The bind watch keeps its callback, so this flag is what silences it.
    stopped_ = true;
    timer_.stop();
}

void ServiceLinkWatch::check() {
    if (stopped_) return;
    const bool running = serviceRunning_();
    if (running == running_) return;
    running_ = running;
    if (!running) {
        spdlog::warn("The service has ended");
        emit serviceEnded();
    } else if (!bindsSeen_) {
        // With a working bind watch this branch is skipped, or one start would be reported twice.
        spdlog::info("The service runs again");
        emit serviceStarted();
    }
}

}  // namespace Brannor::Velk
