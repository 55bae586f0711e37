#pragma once

#include "foundation/ErrorCode.h"
#include "ipc/IPCSocket.h"
#include "ipc/NNSocket.h"

namespace Brannor::Velk {

// The send flags of every service endpoint: a send never waits, so a peer that does not read or
// has gone cannot hold the service's only thread. The endpoints that send hold what cannot be
// handed over at once (IPCSocket::holdUnsentMessages).
inline constexpr int kServiceSendFlags = kNonBlockingSend;

// The messages of one peer (a session, the desktop app) read in one pass at most: a burst is read
// in few passes, and one peer still takes no more of a pass than the request socket's drain.
inline constexpr int kMaxPeerMessagesPerPass = kMaxRequestsPerDrain;

// Opens a service endpoint that takes messages up to kServiceReceiveLimit: everything the service
// receives is small, and an unfinished frame would cost its announced size.
inline ErrorCode openServiceEndpoint(IPCSocket& socket) {
    socket.setReceiveLimit(kServiceReceiveLimit);
    return socket.open();
}

}  // namespace Brannor::Velk
