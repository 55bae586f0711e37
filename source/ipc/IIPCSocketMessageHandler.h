#pragma once

#include "foundation/ErrorCode.h"
#include "ipc/IPCMessage.h"

namespace Brannor::Velk {

// The owner of an IPCSocket: receives every envelope that the socket reads.
class IIPCSocketMessageHandler {
public:
    virtual ~IIPCSocketMessageHandler() = default;
    virtual ErrorCode handleMessage(const IPCMessageData& message) = 0;
};

}  // namespace Brannor::Velk
