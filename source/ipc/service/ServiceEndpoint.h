#pragma once

#include "foundation/ErrorCode.h"
#include "ipc/IPCSocket.h"
#include "ipc/NNSocket.h"

namespace Brannor::Velk {

// The send flags of every service endpoint: a send never waits, so a peer that does not read or
// has gone cannot hold the service's only thread. A message that cannot be handed over at once
// fails; the caller takes the peer for gone.
inline constexpr int kServiceSendFlags = kNonBlockingSend;

// Opens a service endpoint that takes messages up to kServiceReceiveLimit: everything the service
// receives is small, and an unfinished frame would cost its announced size.
inline ErrorCode openServiceEndpoint(IPCSocket& socket) {
    socket.setReceiveLimit(kServiceReceiveLimit);
    return socket.open();
}

}  // namespace Brannor::Velk
