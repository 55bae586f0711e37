#pragma once

#include "foundation/ErrorCode.h"

#include <string>
#include <system_error>

namespace Brannor::Velk {

// Errors of the socket layer: value is the errno that nanomsg left, message the failed call
// ("nn_bind", "nn_send", ...), details the address concerned.
class NanoMsgErrorCategory final : public std::error_category {
public:
    const char* name() const noexcept override;
    // "<code>: <nanomsg's text for the code>".
    std::string message(int code) const override;
};

const NanoMsgErrorCategory& nanoMsgErrorCategory();

ErrorCode makeNanoMsgError(int code);
ErrorCode makeNanoMsgErrorFromErrno();

// For a nanomsg call that just failed: reads errno, logs "NNSocket: <error> <operation> <address>"
// at error level and returns the error. errno 0 gives success and no log line.
ErrorCode makeNNSocketError(const std::string& operation, const std::string& address);

// The same with an explicit code, for refusals made before nanomsg is called.
ErrorCode makeNNSocketErrorWithCode(int code, const std::string& operation, const std::string& address);

}  // namespace Brannor::Velk
