#pragma once

#include "ipc/IPCMessage.h"

#include <string>

namespace Brannor::Velk {

// What the client-side sockets hand on. Not deleted through this interface.
class IClientSocketCallback {
public:
    virtual void onMessage(const IPCMessageData& message) = 0;
    // The requests sent so far on the session socket will get no answer: the service went, or it
    // took none of the held ones within their bounds. From the session's thread.
    virtual void onRequestsLost(const std::string& /*reason*/) {}

protected:
    ~IClientSocketCallback() = default;
};

}  // namespace Brannor::Velk
