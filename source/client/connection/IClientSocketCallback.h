#pragma once

#include "ipc/IPCMessage.h"

namespace Brannor::Velk {

// What the client-side sockets hand on. Not deleted through this interface.
class IClientSocketCallback {
public:
    virtual void onMessage(const IPCMessageData& message) = 0;

protected:
    ~IClientSocketCallback() = default;
};

}  // namespace Brannor::Velk
