#pragma once

#include <array>
#include <string>

namespace Brannor::Velk {

// Development override of the online-service hosts. Each variable, when set and not empty,
// replaces one build setting; TLS verification stays on whatever they say. A build with the CMake
// option VELK_HOST_OVERRIDES off (for release) ignores them.
//
// An HTTPS discovery template holding "#{env}", e.g. "https://#{env}.localhost:8443/rest/".
inline constexpr const char* kDiscoveryTemplateVariable = "BRANNOR_VELK_DISCOVERY_TEMPLATE";
// host[:port] of the reachability document, e.g. "127.0.0.1:8443".
inline constexpr const char* kProbeHostVariable = "BRANNOR_VELK_PROBE_HOST";
// A PEM file of certificate authorities trusted in addition to the system's.
inline constexpr const char* kExtraCaFileVariable = "BRANNOR_VELK_EXTRA_CA_FILE";

inline constexpr const char* kProbePath = "/.well-known/jwks.json";

struct ServerHostSettings {
    std::string discoveryTemplate;
    std::string probeHost;
    std::string extraCaFile;
    std::string infoPageUrl;
    // The host labels that replace "#{env}": development, staging, production.
    std::array<std::string, 3> environmentLabels;

    std::string probeUrl() const { return "https://" + probeHost + kProbePath; }
};

// The build settings with the environment's overrides applied, read anew on every call.
// An override that is not an HTTPS template (or a bare host) is ignored with a warning.
ServerHostSettings currentServerHostSettings();

// The build settings alone.
ServerHostSettings defaultServerHostSettings();

// Whether this build takes the override variables.
bool hostOverridesEnabled();

// Programs call this once at start, after logging is set up: a warning naming the overrides in
// effect and their values (or that this build ignores them); nothing when none is set. Later calls
// log nothing.
void logServerHostOverrides();

}  // namespace Brannor::Velk
