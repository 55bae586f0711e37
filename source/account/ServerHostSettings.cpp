/*
 * Server addresses start from values fixed at build time and can be replaced by environment
 * variables when the build allows it. The discovery template and the probe host are checked for
 * form, and a refused value leaves the default in place with a warning. Logging of the overrides
 * is a separate call that reads the same variables.
 */
#include "account/ServerHostSettings.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdlib>
#include <string>

#ifndef VELK_DISCOVERY_TEMPLATE
// Like the other values here, this applies only when the build has not defined its own.
#define VELK_DISCOVERY_TEMPLATE "https://#{env}.discovery.brannor.com/rest/"
#endif
#ifndef VELK_PROBE_HOST
#define VELK_PROBE_HOST "id.brannor.com"
#endif
#ifndef VELK_INFO_PAGE_URL
#define VELK_INFO_PAGE_URL "https://www.brannor.com/qorvane"
#endif
#ifndef VELK_ENV_LABEL_DEVELOPMENT
#define VELK_ENV_LABEL_DEVELOPMENT "dev"
#endif
#ifndef VELK_ENV_LABEL_STAGING
#define VELK_ENV_LABEL_STAGING "staging"
#endif
#ifndef VELK_ENV_LABEL_PRODUCTION
#define VELK_ENV_LABEL_PRODUCTION "prod"
#endif

#ifndef VELK_HOST_OVERRIDES
// Overrides are on unless the build defines this as 0; the variables are then still logged, but as
// ignored.
#define VELK_HOST_OVERRIDES 1
#endif

namespace Brannor::Velk {

namespace {

std::string variable(const char* name) {
    // An unset variable gives a null pointer, from which no string may be built. Unset and empty
    // look the same to callers.
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool isHttpsUrl(const std::string& text) {
    return text.rfind("https://", 0) == 0 && text.size() > 8;
}

// host[:port] only: no scheme, path, query, user info or blanks.
bool isBareHost(const std::string& text) {
    if (text.empty()) return false;
    for (const char c : text) {
        // Brackets and colons let an IPv6 address with a port through, such as "[::1]:8443", while
        // the "/" in "host/path" or the "@" in "user@host" ends the check.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == ':' || c == '[' || c == ']';
        if (!ok) return false;
    }
    return true;
}

// The log goes through this list, so a new override variable must be added here to be reported.
constexpr const char* kOverrideVariables[] = {kDiscoveryTemplateVariable, kProbeHostVariable, kExtraCaFileVariable};

std::atomic<bool> overridesLogged{false};

}  // namespace

bool hostOverridesEnabled() { return VELK_HOST_OVERRIDES != 0; }

void logServerHostOverrides() {
    std::string inEffect;
    for (const char* name : kOverrideVariables) {
        const auto value = variable(name);
        if (value.empty()) continue;
        if (!inEffect.empty()) inEffect += ", ";
        inEffect += std::string(name) + "=" + value;
    }
    // The order matters: with nothing set, the flag is not touched and a later call can still log.
    // The atomic exchange lets just one of several concurrent callers through.
    if (inEffect.empty() || overridesLogged.exchange(true)) return;
    if (hostOverridesEnabled()) spdlog::warn("Development overrides of the online services in effect: {}", inEffect);
    else spdlog::warn("Development overrides of the online services ignored by this build: {}", inEffect);
}

ServerHostSettings defaultServerHostSettings() {
    ServerHostSettings settings;
    settings.discoveryTemplate = VELK_DISCOVERY_TEMPLATE;
    settings.probeHost = VELK_PROBE_HOST;
    settings.infoPageUrl = VELK_INFO_PAGE_URL;
    // Filled by position: development, staging, production.
    settings.environmentLabels = {VELK_ENV_LABEL_DEVELOPMENT, VELK_ENV_LABEL_STAGING, VELK_ENV_LABEL_PRODUCTION};
    return settings;
}

ServerHostSettings currentServerHostSettings() {
    ServerHostSettings settings = defaultServerHostSettings();
    if (!hostOverridesEnabled()) return settings;
    if (const auto value = variable(kDiscoveryTemplateVariable); !value.empty()) {
        if (isHttpsUrl(value)) settings.discoveryTemplate = value;
        else spdlog::warn("Ignoring {}: not an https URL", kDiscoveryTemplateVariable);
    }
    if (const auto value = variable(kProbeHostVariable); !value.empty()) {
        if (isBareHost(value)) settings.probeHost = value;
        else spdlog::warn("Ignoring {}: not a host name with an optional port", kProbeHostVariable);
    }
    // Stays empty when the variable is unset.
    settings.extraCaFile = variable(kExtraCaFileVariable);
    return settings;
}

}  // namespace Brannor::Velk
