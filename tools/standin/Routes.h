#pragma once

#include "StandinServer.h"

namespace Brannor::Velk::Standin {

// One function per kind of online service. A further service (token, end-session, revocation,
// content, images, version check) gets a file of its own with a register function here, called
// from main.cpp, and its discovery key in DiscoveryRoutes.cpp.
void registerControlRoutes(StandinServer& server);
void registerReachabilityRoutes(StandinServer& server);
void registerDiscoveryRoutes(StandinServer& server);
void registerOpenIdRoutes(StandinServer& server);
void registerContentRoutes(StandinServer& server);
void registerVersionCheckRoutes(StandinServer& server);

// The issuer of an environment's identity provider, on the authority the client used.
std::string issuerUrl(const std::string& authority);

}  // namespace Brannor::Velk::Standin
