/*
 * Gives nanomsg's error numbers a category of their own and builds the socket layer's errors from
 * them. Each failure passes through makeNanoMsgError, which ties the code to one shared category
 * object; the NNSocket variants also log it.
 */
#include "ipc/NanoMsgErrorCategory.h"

#include "foundation/LogText.h"

#include <nanomsg/nn.h>
#include <spdlog/spdlog.h>

#include <cerrno>

namespace Brannor::Velk {

const char* NanoMsgErrorCategory::name() const noexcept {
    return "Nanomsg error";
}

std::string NanoMsgErrorCategory::message(int code) const {
    return std::to_string(code) + ": " + nn_strerror(code);
}

const NanoMsgErrorCategory& nanoMsgErrorCategory() {
    // One object for the whole process, because error categories are told apart by address.
    static const NanoMsgErrorCategory category;
    return category;
}

ErrorCode makeNanoMsgError(int code) {
    return ErrorCode(code, nanoMsgErrorCategory());
}

ErrorCode makeNanoMsgErrorFromErrno() {
    return makeNanoMsgError(nn_errno());
}

ErrorCode makeNNSocketErrorWithCode(int code, const std::string& operation, const std::string& address) {
    if (code == 0) return {};
    ErrorCode error = makeNanoMsgError(code);
    // Taken before message and details are set; operation and address are appended to the line
    // separately.
    std::string line = "NNSocket: " + error.toString();
    if (!operation.empty()) {
        error.message = operation;
        line += " " + operation;
    }
    if (!address.empty()) {
        error.details = address;
        line += " " + textForLog(address);
    }
    spdlog::error("{}", line);
    return error;
}

ErrorCode makeNNSocketError(const std::string& operation, const std::string& address) {
    return makeNNSocketErrorWithCode(nn_errno(), operation, address);
}

}  // namespace Brannor::Velk
