#pragma once

#include "velk/InterfaceIds.h"
#include "velk/IOrbase.h"

#include <cstdint>

namespace Brannor::Velk {

// The product's connection to the service, handed out by CreateVelkClientService with one
// reference that the product releases. Results: 0 done, 1 not done.
class IClientService : public IOrbase {
public:
    static constexpr OrbaseIID iid = kIID_IClientService;

    // Asks the service to open the desktop app.
    virtual OrbaseResult openDesktopApp() = 0;
    // Disconnects from the service; the object then only waits for its last release.
    virtual OrbaseResult shutdown() = 0;

protected:
    ~IClientService() = default;
};

}  // namespace Brannor::Velk
