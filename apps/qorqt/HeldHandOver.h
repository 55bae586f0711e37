#pragma once

#include "foundation/ErrorCode.h"
#include "ipc/IPCSocket.h"

#include <memory>
#include <string>

namespace Brannor::Velk {

// A redirect URI handed to the service by a run that waits for the service's answer. nanomsg
// drops a message that the service has not taken yet when the sender closes, so the socket stays
// open while this object lives: once the answer is in, the service has taken it and the run need
// not sit out a linger time.
class HeldHandOver {
public:
    // One "ProtocolHandler" message over PUSH to "redirect"; a second call replaces the first socket.
    ErrorCode send(const std::string& uri);

private:
    std::unique_ptr<IPCSocket> socket_;
};

}  // namespace Brannor::Velk
