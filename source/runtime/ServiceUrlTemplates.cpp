/*
 * Turns URL templates and request records into the addresses for content and version-check
 * requests. Each fill function copies the template and replaces one placeholder after another,
 * encoding the request's texts on the way. Placeholders that a template lacks are skipped without
 * error, and unknown ones stay in the result.
 */
#include "runtime/ServiceUrlTemplates.h"

#include "account/HttpRequestText.h"

namespace BrannorRuntime {

using namespace Brannor::Velk;

namespace {

// Changes ASCII letters only, independent of the locale; the bytes of other UTF-8 characters stay
// as they are.
std::string lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string raised(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace

std::string replaceAllPlaceholders(std::string text, const std::string& placeholder, const std::string& value) {
    // An empty placeholder would match at every position, and the loop would never end.
    if (placeholder.empty()) return text;
    std::size_t position = text.find(placeholder);
    while (position != std::string::npos) {
        text.replace(position, placeholder.size(), value);
        // Continuing behind the inserted value keeps it from being matched again: "a" to "aa"
        // turns "aba" into "aabaa" and stops.
        position = text.find(placeholder, position + value.size());
    }
    return text;
}

std::string fillContentUrl(const std::string& urlTemplate, const AtrionContentRequest& request, std::int64_t lastUpdate) {
    std::string url = urlTemplate;
    // Encoding also protects the later steps: braces in a value become %7B and %7D, so an
    // application name "{version}" is not filled in as a placeholder.
    url = replaceAllPlaceholders(std::move(url), "{app}", percentEncode(lowered(request.applicationName)));
    url = replaceAllPlaceholders(std::move(url), "{company}", percentEncode(lowered(request.company)));
    url = replaceAllPlaceholders(std::move(url), "{derivate}", percentEncode(lowered(request.applicationDerivate)));
    url = replaceAllPlaceholders(std::move(url), "{language}", percentEncode(request.language));
    // A decimal number has no characters that need encoding.
    url = replaceAllPlaceholders(std::move(url), "{lastUpdate}", std::to_string(lastUpdate));
    url = replaceAllPlaceholders(std::move(url), "{license}", percentEncode(lowered(request.licenseType)));
    url = replaceAllPlaceholders(std::move(url), "{uuid}", percentEncode(raised(request.value)));
    url = replaceAllPlaceholders(std::move(url), "{version}", percentEncode(request.applicationVersion));
    return url;
}

std::string fillVersionCheckUrl(const std::string& urlTemplate, const VersionCheckRequest& request) {
    std::string url = urlTemplate;
    url = replaceAllPlaceholders(std::move(url), "{guid}", percentEncode(request.value));
    url = replaceAllPlaceholders(std::move(url), "{installedVersion}", percentEncode(request.version));
    url = replaceAllPlaceholders(std::move(url), "{platform}", percentEncode(request.platform));
    return url;
}

}  // namespace BrannorRuntime
