/*
 * Builds the identity that a client presents to the service, with a sender ID that ends in fresh
 * random digits, and turns product texts into valid UTF-8.
 */
#include "client/connection/ClientIdentity.h"

#include "client/connection/Tessid.h"
#include "foundation/Utf.h"

namespace Brannor::Velk {

ClientIdentity makeClientIdentity(const std::string& applicationName, const std::string& applicationVersion,
                                  bool allowMultipleInstances,
                                  const std::function<std::string(const std::string&)>& addressOf) {
    Tessid unique;
    (void)unique.createRandom();
    // 32 digits and the closing NUL.
    char digits[33];
    unique.toPlainText(digits);
    ClientIdentity identity;
    identity.applicationName = applicationName;
    identity.applicationVersion = applicationVersion;
    identity.allowMultipleInstances = allowMultipleInstances;
    // No separators: "App" and "1.2" give "App1.2" followed directly by the digits.
    identity.senderID = addressOf(applicationName + applicationVersion + digits);
    return identity;
}

std::string productText(const char* text) { return text ? toValidUtf8(text) : std::string(); }

}  // namespace Brannor::Velk
