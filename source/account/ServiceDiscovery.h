#pragma once

#include "account/ITransfer.h"
#include "foundation/ErrorCode.h"

#include <cstdint>
#include <string>

namespace Brannor::Velk {

// The discovery keys the system resolves; the key name is the last path segment of the discovery URL.
enum class ServiceKey : std::int32_t {
    OidcIssuer = 1,
    QorRedirectProvider = 2,
    VelkAtrionContent = 3,
    VelkAtrionAssetBaseUrl = 4,
    VelkClientVersionCheck = 5,
    VelkRedirectUriAfterLogin = 6,
};

// Empty for a value outside the enumeration.
std::string serviceKeyName(ServiceKey key);

struct OpenIdConfiguration {
    std::string issuer;
    std::string authorizationEndpoint;
    std::string tokenEndpoint;
    std::string userinfoEndpoint;
    std::string endSessionEndpoint;
    std::string revocationEndpoint;
};

// Replaces every "#{name}" by value, searching on behind each inserted value.
std::string substitutePlaceholder(std::string text, const std::string& name, const std::string& value);

// The discovery template of the host settings plus the key name, "#{env}" replaced by the label of
// the environment (values other than staging and production ask the development host).
std::string buildDiscoveryUrl(ServiceKey key, std::int32_t environment);

// A discovery answer: "href" of an object. No "href", or another JSON value, leaves url unchanged
// (success); text that is not JSON, or an "href" that is not a string, is code 22 (generic).
ErrorCode readHref(const std::string& body, std::string& url);

// An OpenID configuration document; endpoints that begin with "/" get the issuer in front.
ErrorCode readOpenIdConfiguration(const std::string& body, OpenIdConfiguration& configuration);

// Asks the discovery service for the URL of key; blocks until the answer is in. On failure url is
// left unchanged.
ErrorCode resolveServiceUrl(ServiceKey key, std::int32_t environment, ITransfer& transfer, std::string& url);

// Resolves key to an issuer URL and reads its "/.well-known/openid-configuration".
ErrorCode fetchOpenIdConfiguration(ServiceKey key, std::int32_t environment, ITransfer& transfer,
                                   OpenIdConfiguration& configuration);

}  // namespace Brannor::Velk
