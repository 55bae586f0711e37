#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Brannor::Velk {

// Tells when a service binds an IPC endpoint anew. A service that ends and is started again binds
// the desktop-app endpoint again, however soon after the old one ended: this is how the app knows
// that the service it meets there is no longer the one that read its "connect".
class IEndpointBindWatch {
public:
    virtual ~IEndpointBindWatch() = default;
    // From now on calls onBound (on the calling thread, from its event loop) at every bind; false
    // when the endpoint cannot be watched.
    virtual bool start(std::function<void()> onBound) = 0;
};

// The platform's watch of a logical address ("ipc://NAME"); null where it has no socket file.
std::unique_ptr<IEndpointBindWatch> createEndpointBindWatch(const std::string& logicalAddress);

}  // namespace Brannor::Velk
