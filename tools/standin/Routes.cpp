/*
 * Runs the registration functions one after another on the same server; a service that is not in
 * the table gets no routes from here.
 */
#include "Routes.h"

namespace Brannor::Velk::Standin {

void registerAllRoutes(StandinServer& server) {
    using Register = void (*)(StandinServer&);
    static constexpr Register kRoutes[] = {
        &registerControlRoutes,
        &registerReachabilityRoutes,
        &registerDiscoveryRoutes,
        &registerOpenIdRoutes,
        &registerIdentityRoutes,
        &registerContentRoutes,
        &registerVersionCheckRoutes,
    };
    for (const Register add : kRoutes) add(server);
}

}  // namespace Brannor::Velk::Standin
