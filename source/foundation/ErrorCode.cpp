/*
 * Renders an ErrorCode as text or log lines and builds one from an errno value.
 */
#include "ErrorCode.h"

#include <spdlog/spdlog.h>

namespace Brannor::Velk {

std::string ErrorCode::toString() const {
    if (value == 0) return "SUCCESS";
    std::string text = "ERROR: ";
    // A null category falls back to the bare number, so value 5 gives "ERROR: 5".
    text += category ? category->message(value) : std::to_string(value);
    if (!message.empty()) text += ": " + message;
    if (!details.empty()) text += "\n" + details;
    return text;
}

void ErrorCode::logFileError(const std::string& path, const std::string& context) const {
    spdlog::error("{} \"{}\"", context, path);
    // Details replace the code in the log; with neither, only the context line appears.
    if (!details.empty()) {
        spdlog::error("System message: {}", details);
    } else if (value != 0) {
        spdlog::error("Error code: {}, {}", value, category ? category->message(value) : std::string());
    }
}

ErrorCode errnoError(int err, std::string message, std::string details) {
    return ErrorCode(err, std::generic_category(), std::move(message), std::move(details));
}

}  // namespace Brannor::Velk
