/*
 * Finds service URLs over HTTPS discovery. A key and an environment number become a discovery URL,
 * a blocking GET through the caller's ITransfer fetches the answer, and its "href" is the result.
 * The OpenID path goes one request further: the URL found is taken as the issuer, and the document
 * below it fills the configuration. No state is kept between calls, and the two functions that
 * send requests turn exceptions into error codes.
 */
#include "account/ServiceDiscovery.h"

#include "account/EnvironmentType.h"
#include "account/ServerHostSettings.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <system_error>

namespace Brannor::Velk {

namespace {

// EINVAL is the code 22 that the header promises; it stands for an answer that makes no sense, as
// opposed to a transfer that failed.
ErrorCode invalidAnswer() { return ErrorCode(EINVAL, std::generic_category()); }

// The result indexes the three environment labels, so an unknown number must not pass through
// unchanged.
std::int32_t narrowEnvironment(std::int32_t environment) {
    return environment == Staging || environment == Production ? environment : Development;
}

// "/token" becomes the issuer followed by "/token"; an absolute URL or an empty value comes back
// as it is. The parts are joined without adding or dropping a slash.
std::string resolveEndpoint(const std::string& issuer, const std::string& value) {
    return !value.empty() && value.front() == '/' ? issuer + value : value;
}

// Waits for a GET of the transfer; the future of a transfer always holds a result.
HttpGetResult getAndWait(ITransfer& transfer, const std::string& url) {
    try {
        // get() rethrows what the transfer threw. Turning that into EIO lets the callers test one
        // error field only.
        return transfer.requestHttpGetAsync(url).get();
    } catch (...) {
        HttpGetResult result;
        result.error = ErrorCode(EIO, std::generic_category());
        return result;
    }
}

}  // namespace

std::string serviceKeyName(ServiceKey key) {
    switch (key) {
    case ServiceKey::OidcIssuer: return "oidc-issuer";
    case ServiceKey::QorRedirectProvider: return "qor-redirect-provider";
    case ServiceKey::VelkAtrionContent: return "velk-atrion-content";
    case ServiceKey::VelkAtrionAssetBaseUrl: return "velk-atrion-asset-base-url";
    case ServiceKey::VelkClientVersionCheck: return "velk-client-version-check";
    case ServiceKey::VelkRedirectUriAfterLogin: return "velk-redirect-uri-after-login";
    }
    // Reached by a number cast to ServiceKey that matches no enumerator; resolveServiceUrl rejects
    // the empty name before anything is sent.
    return {};
}

std::string substitutePlaceholder(std::string text, const std::string& name, const std::string& value) {
    const std::string pattern = "#{" + name + "}";
    std::size_t position = 0;
    while ((position = text.find(pattern, position)) != std::string::npos) {
        text.replace(position, pattern.size(), value);
        // Without this step a value that itself contains the pattern would be found again and the
        // loop would not end.
        position += value.size();
    }
    return text;
}

std::string buildDiscoveryUrl(ServiceKey key, std::int32_t environment) {
    const ServerHostSettings settings = currentServerHostSettings();
    const auto label = settings.environmentLabels[static_cast<std::size_t>(narrowEnvironment(environment))];
    // The key name goes directly behind the template, so the template has to bring its own final
    // slash.
    return substitutePlaceholder(settings.discoveryTemplate + serviceKeyName(key), "env", label);
}

ErrorCode readHref(const std::string& body, std::string& url) {
    // With exceptions switched off, bad text yields a discarded value, which keeps it apart from
    // valid JSON that is merely not an object.
    const auto document = nlohmann::json::parse(body, nullptr, false);
    if (document.is_discarded()) return invalidAnswer();
    if (!document.is_object()) return {};
    const auto href = document.find("href");
    if (href == document.end()) return {};
    if (!href->is_string()) return invalidAnswer();
    url = href->get<std::string>();
    return {};
}

ErrorCode readOpenIdConfiguration(const std::string& body, OpenIdConfiguration& configuration) {
    const auto document = nlohmann::json::parse(body, nullptr, false);
    if (document.is_discarded()) return invalidAnswer();
    if (!document.is_object()) return {};
    if (const auto issuer = document.find("issuer"); issuer != document.end()) {
        if (!issuer->is_string()) return invalidAnswer();
        configuration.issuer = issuer->get<std::string>();
        // An issuer that is present but empty ends the reading as a success with the endpoints
        // untouched. An absent one leaves the caller's issuer in place as the prefix.
        if (configuration.issuer.empty()) return {};
    }
    const std::pair<const char*, std::string OpenIdConfiguration::*> endpoints[] = {
        {"authorization_endpoint", &OpenIdConfiguration::authorizationEndpoint},
        {"token_endpoint", &OpenIdConfiguration::tokenEndpoint},
        {"userinfo_endpoint", &OpenIdConfiguration::userinfoEndpoint},
        {"end_session_endpoint", &OpenIdConfiguration::endSessionEndpoint},
        {"revocation_endpoint", &OpenIdConfiguration::revocationEndpoint},
    };
    // Runs after the issuer is read because relative endpoints need it. A member of the wrong type
    // stops the loop with the earlier fields already written, so after an error the configuration
    // may be half filled.
    for (const auto& [name, field] : endpoints) {
        const auto member = document.find(name);
        if (member == document.end()) continue;
        if (!member->is_string()) return invalidAnswer();
        configuration.*field = resolveEndpoint(configuration.issuer, member->get<std::string>());
    }
    return {};
}

ErrorCode resolveServiceUrl(ServiceKey key, std::int32_t environment, ITransfer& transfer, std::string& url) {
    try {
        if (serviceKeyName(key).empty()) return invalidAnswer();
        const HttpGetResult result = getAndWait(transfer, buildDiscoveryUrl(key, environment));
        if (result.error.failed()) return result.error;
        return readHref(result.body, url);
    } catch (...) {
        return invalidAnswer();
    }
}

ErrorCode fetchOpenIdConfiguration(ServiceKey key, std::int32_t environment, ITransfer& transfer,
                                   OpenIdConfiguration& configuration) {
    try {
        std::string issuerUrl;
        // The two requests run one after the other, so the caller can wait for both in turn.
        if (auto error = resolveServiceUrl(key, environment, transfer, issuerUrl); error.failed()) return error;
        const HttpGetResult result = getAndWait(transfer, issuerUrl + "/.well-known/openid-configuration");
        if (result.error.failed()) return result.error;
        return readOpenIdConfiguration(result.body, configuration);
    } catch (...) {
        return invalidAnswer();
    }
}

}  // namespace Brannor::Velk
