/*
 * Supplies the error category behind the kit's codes, and helpers that build an ErrorCode from a
 * value or a caught exception. Both helpers end in the one shared category object.
 */
#include "VelkErrorCategory.h"

namespace Brannor::Velk {

const char* VelkErrorCategory::name() const noexcept { return "VelkError"; }

std::string VelkErrorCategory::message(int code) const {
    switch (code) {
        case 0: return "Success";
        case 1: return "GeneralFailure";
        case 3: return "Error starting Hollin";
        case 4: return "Error starting Qorvane";
        case 8: return "Error connecting to Hollin";
        case 9: return "Hollin not responding";
        case 12: return "IPC failure";
        case 14: return "HTTP failure";
        case 15: return "Authorisation failure";
        case 16: return "Hollin not quit before update";
        case 17: return "No internet for operation";
        // Unlisted values stay recognisable by number: 2 gives "VELKError 2".
        default: return "VELKError " + std::to_string(code);
    }
}

// Standard error categories compare by address, so codes match only if they all refer to this
// single instance.
const VelkErrorCategory& velkErrorCategory() {
    static const VelkErrorCategory category;
    return category;
}

ErrorCode makeVelkCode(int32_t value, std::string message, std::string details) {
    return ErrorCode(value, velkErrorCategory(), std::move(message), std::move(details));
}

ErrorCode makeVelkError(const std::exception& e, std::string message, const std::string& context) {
    // Context "load" and what() "bad" give "load bad"; an empty context adds no leading blank.
    std::string details;
    if (!context.empty()) details = context + " ";
    if (const char* what = e.what()) details += what;
    return makeVelkCode(VelkGeneralFailure, std::move(message), std::move(details));
}

}  // namespace Brannor::Velk
