/*
 * The connection check fetches a probe document and counts the network as reachable when the
 * answer has the expected JSON shape. The times of the last success and the last failure serve as
 * a short-lived cache, so calls close together share one request.
 */
#include "account/ReachabilityProbe.h"

#include "account/LibCurlTransfer.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace Brannor::Velk {

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
constexpr std::int64_t kVerdictLifetimeSeconds = 3;

}  // namespace

bool hasKeysMember(const std::string& body) {
    // With exceptions turned off, malformed text gives a discarded value, which is not an object
    // and so yields false.
    const auto document = nlohmann::json::parse(body, nullptr, false);
    return document.is_object() && document.contains("keys");
}

bool LibCurlTransfer::checkInternetConnection() {
    spdlog::info("Checking internet connection");
    // This exit leaves both times untouched, so the remembered verdict is unaffected.
    if (isNoInternetMarkerPresent()) return false;

    const std::int64_t lastCheck = std::max(lastSuccessfulCheck_, lastFailedCheck_);
    // Whole seconds are compared: after 2.9 s the division gives 2 and the verdict is reused,
    // after 3 s a new probe runs. Zero means that no check has been made yet.
    if ((steadyNow() - lastCheck) / kNanosecondsPerSecond < kVerdictLifetimeSeconds && lastCheck != 0) {
        const bool remembered = lastFailedCheck_ < lastSuccessfulCheck_;
        spdlog::info("Internet connection status: {}", remembered);
        return remembered;
    }

    bool reachable = false;
    try {
        const auto guard = tracker_->begin();
        const auto result = performHttpGet(makeContext(HttpRequestKind::Document), options_.probeUrl, {}, {},
                                           static_cast<long>(std::max<std::int32_t>(0, networkCheckTimeoutSeconds_)));
        reachable = !result.error.failed() && hasKeysMember(result.body);
    } catch (...) {
        // An exception counts as a failed check and is remembered like one.
        reachable = false;
    }
    (reachable ? lastSuccessfulCheck_ : lastFailedCheck_) = steadyNow();
    spdlog::info("Internet connection status: {}", reachable);
    return reachable;
}

}  // namespace Brannor::Velk
