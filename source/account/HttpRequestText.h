#pragma once

#include "account/HttpTypes.h"
#include "foundation/SystemInfo.h"

#include <string>
#include <vector>

namespace Brannor::Velk {

inline constexpr const char* kClientVersion = "1.8.1.1383";

// Keeps A-Z a-z 0-9 - . _ ~ and writes every other byte as %XX (a blank is "%20").
std::string percentEncode(const std::string& text);

// "name=value" pairs joined by "&"; a pair with an empty value is the bare name.
std::string buildQueryString(const HttpParameterList& parameters);

// "name:value" lines; an empty value gives "name:", which suppresses that header.
std::vector<std::string> buildHeaderLines(const HttpParameterList& headers);

// Whether every header name and value is free of CR, LF and NUL, which would end the header line
// early and let the rest pass as a header of its own.
bool headersAreSafe(const HttpParameterList& headers);

// "https://host[:port]" of a URL, never its path, query or fragment; empty when there is none.
std::string extractSchemeAndHost(const std::string& url);

// "<product>/<version> ({"OSName":...,"OSVersion":...,"UserLanguage":...}; +<info page>)".
std::string buildUserAgent(const std::string& productName, const SystemInfo& info, const std::string& infoPageUrl);

}  // namespace Brannor::Velk
