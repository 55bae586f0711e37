#pragma once

#include "IPCMessageTypeAndPayload.h"
#include "foundation/ErrorCode.h"
#include "ipc/IPCMessage.h"

#include <functional>

namespace Brannor::Velk {

class IPCSocket;

// The socket thread of the desktop app's link, as the service proxy drives it: start, setUp,
// setMessageHandler, ... tearDown, stop. Not deleted through this interface.
class IIPCThreadContext {
public:
    virtual void start() = 0;
    // Whether the thread ended within the wait.
    virtual bool stop() = 0;
    virtual void setUp(IPCSocket& socket) = 0;
    // Success once queued to the IPC thread; code 12 without a worker.
    virtual ErrorCode send(IPCMessageTypeAndPayload message) = 0;
    virtual void tearDown() = 0;
    // Handles the calling thread's pending events.
    virtual void processEvents() = 0;
    // Called on the GUI thread with every received message.
    virtual void setMessageHandler(std::function<void(IPCMessageData)> handler) = 0;

protected:
    ~IIPCThreadContext() = default;
};

}  // namespace Brannor::Velk
