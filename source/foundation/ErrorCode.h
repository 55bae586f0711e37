#pragma once

#include <cstdint>
#include <string>
#include <system_error>

namespace Brannor::Velk {

// The result of nearly every operation: value 0 is success, anything else a failure.
struct ErrorCode {
    int32_t value = 0;
    const std::error_category* category = &std::system_category();
    std::string message;
    std::string details;

    ErrorCode() = default;
    ErrorCode(int32_t v, const std::error_category& cat, std::string msg = {}, std::string det = {})
        : value(v), category(&cat), message(std::move(msg)), details(std::move(det)) {}

    bool failed() const noexcept { return value != 0; }

    // "SUCCESS", or "ERROR: <category text>[: message][\n details]".
    std::string toString() const;

    // Logs this error with the path and the caller's context at error level.
    void logFileError(const std::string& path, const std::string& context) const;
};

// errno of the last failed C library call, in the generic category.
ErrorCode errnoError(int err, std::string message = {}, std::string details = {});

}  // namespace Brannor::Velk
