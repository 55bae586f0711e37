#pragma once

#include "ErrorCode.h"

#include <exception>
#include <string>
#include <system_error>

namespace Brannor::Velk {

// The codes of the kit's own category that have a fixed text.
enum VelkErrc : int32_t {
    VelkSuccess = 0,
    VelkGeneralFailure = 1,
    VelkErrorStartingHollin = 3,
    VelkErrorStartingQorvane = 4,
    VelkErrorConnectingToHollin = 8,
    VelkHollinNotResponding = 9,
    VelkIpcFailure = 12,
    VelkHttpUnknownFailure = 13,
    VelkHttpFailure = 14,
    VelkAuthorisationFailure = 15,
    VelkHollinNotQuitBeforeUpdate = 16,
    VelkNoInternetForOperation = 17,
};

class VelkErrorCategory final : public std::error_category {
public:
    const char* name() const noexcept override;
    std::string message(int code) const override;
};

const VelkErrorCategory& velkErrorCategory();

// A code of the kit's category.
ErrorCode makeVelkCode(int32_t value, std::string message = {}, std::string details = {});

// A caught exception as value 1: details are "<context> <what>" (or just what()).
ErrorCode makeVelkError(const std::exception& e, std::string message, const std::string& context);

}  // namespace Brannor::Velk
