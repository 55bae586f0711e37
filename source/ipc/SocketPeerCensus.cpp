/*
 * Looks up how many peers a listening socket has: 0 means it listens with no peers, while nullopt
 * means the census cannot tell, the address has no path, or nothing listens there.
 */
#include "ipc/SocketPeerCensus.h"

#include "ipc/IPCAddress.h"

namespace Brannor::Velk {

std::optional<int> SocketPeerCensus::peersAt(const std::string& logicalAddress) const {
    if (!known_) return std::nullopt;
    const std::optional<std::string> path = socketFilePath(logicalAddress, runtimeFolder_);
    if (!path) return std::nullopt;
    const auto found = bySocketPath_.find(*path);
    if (found == bySocketPath_.end() || !found->second.listening) return std::nullopt;
    return found->second.peers;
}

}  // namespace Brannor::Velk
