#include "ipc/SocketPeerCensus.h"

#include "ipc/IPCAddress.h"

#include <string_view>

namespace Brannor::Velk {

std::optional<int> SocketPeerCensus::peersAt(const std::string& logicalAddress) const {
    if (!known_) return std::nullopt;
    std::string nanomsgAddress;
    if (mapIPCAddressToSocketPath(logicalAddress, runtimeFolder_, nanomsgAddress) != 0) return std::nullopt;
    constexpr std::string_view prefix = "ipc://";
    if (nanomsgAddress.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const auto found = bySocketPath_.find(nanomsgAddress.substr(prefix.size()));
    if (found == bySocketPath_.end() || !found->second.listening) return std::nullopt;
    return found->second.peers;
}

}  // namespace Brannor::Velk
