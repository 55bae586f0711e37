/*
 * Turns errno values into readable text, so that code 2 becomes "Error 2: " followed by the
 * generic category's message for it.
 */
#include "foundation/process/ErrorText.h"

#include <cerrno>
#include <system_error>

namespace Brannor::Velk {

std::string errorText(int code) {
    if (code == 0) return "No error";
    std::string message = std::generic_category().message(code);
    if (message.empty()) message = "Unknown error";
    return "Error " + std::to_string(code) + ": " + message;
}

std::string lastErrorText() { return errorText(errno); }

}  // namespace Brannor::Velk
