#pragma once

#include <optional>
#include <string>

namespace Brannor::Velk {

// Reads claims of tokens without verifying them.
class IJWTValidate {
public:
    virtual ~IJWTValidate() = default;
    // "sub"; nothing when it is missing (not logged) or the token does not decode (logged).
    virtual std::optional<std::string> getUserId(const std::string& token) = 0;
    // "given_name", a blank and "family_name", each where present; present (maybe empty) whenever
    // the token decodes and both claims, where present, are strings.
    virtual std::optional<std::string> getUserName(const std::string& token) = 0;
    // "email", empty when missing.
    virtual std::optional<std::string> getUserEmail(const std::string& token) = 0;
};

}  // namespace Brannor::Velk
