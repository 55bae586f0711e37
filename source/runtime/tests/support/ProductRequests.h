#pragma once

#include "ipc/PayloadRecords.h"

#include <cstdint>
#include <string>

namespace Brannor::Velk::Testing {

// The session address of the product edition's runtime client.
inline constexpr const char* kClientAddress = "ipc://SynthPro2.10123456789ABCDEF0123456789ABCDEF";

// A request of the product edition Acme Synth Pro 2.1 (perpetual licence) for a language.
inline AtrionContentRequest contentRequest(std::int32_t requestID, const std::string& language = "en",
                                           const std::string& senderID = kClientAddress) {
    AtrionContentRequest request;
    request.company = "Acme";
    request.applicationName = "Synth";
    request.applicationDerivate = "Pro";
    request.applicationVersion = "2.1";
    request.language = language;
    request.licenseType = "perpetual";
    request.value = "abc-123";
    request.senderID = senderID;
    request.requestID = requestID;
    return request;
}

inline VersionCheckRequest versionRequest(std::int32_t requestID, const std::string& installedVersion = "2.1.0",
                                          const std::string& senderID = kClientAddress) {
    VersionCheckRequest request;
    request.platform = "linux";
    request.version = installedVersion;
    request.value = "5e2a9c1d-synth";
    request.requestID = requestID;
    request.senderID = senderID;
    return request;
}

}  // namespace Brannor::Velk::Testing
