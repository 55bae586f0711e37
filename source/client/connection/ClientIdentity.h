#pragma once

#include <functional>
#include <string>

namespace Brannor::Velk {

// Who a product client is towards the service.
struct ClientIdentity {
    std::string applicationName;
    std::string applicationVersion;
    bool allowMultipleInstances = false;
    std::string senderID;  // "ipc://" + name + version + 32 hex digits
};

// The sender ID is addressOf(name + version + the plain text of a fresh random Tessid); when no
// random bytes can be had, the 32 digits are zeros.
ClientIdentity makeClientIdentity(const std::string& applicationName, const std::string& applicationVersion,
                                  bool allowMultipleInstances,
                                  const std::function<std::string(const std::string&)>& addressOf);

// A text that a product handed over, as valid UTF-8; null reads as empty.
std::string productText(const char* text);

}  // namespace Brannor::Velk
