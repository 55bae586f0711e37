#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Brannor::Velk {

// settings.json of the service.
struct ServiceSettings {
    std::int32_t environmentType = 2;  // 0 development, 1 staging, 2 production
    bool removeUnresponsiveClients = true;
    std::int32_t exitPeriodKeepAlive = 10;
    std::int32_t keepAliveAfterBrowserLoginSeconds = 300;
    std::int32_t asyncTokenRefreshThresholdMinutes = 1440;
    std::int32_t networkCheckOperationTimeoutSeconds = 3;
    bool enableDebugLog = false;
    bool tlsRevocationForceSoftFail = false;

    bool operator==(const ServiceSettings&) const = default;
};

// Nothing when the text is not JSON, not an object with a string "environmentType", or holds a
// value of the wrong type; unknown keys are ignored. Never throws.
std::optional<ServiceSettings> readServiceSettings(const std::string& text);
// Compact, keys in ascending order, the environment by name.
std::string writeServiceSettings(const ServiceSettings& settings);

}  // namespace Brannor::Velk
