#pragma once

#include "StandinServer.h"

namespace Brannor::Velk::Standin {

// One function per kind of online service, each in a file of its own. A further service gets its
// file, a declaration here and one line in the list of Routes.cpp (and its discovery key in
// DiscoveryRoutes.cpp).
void registerControlRoutes(StandinServer& server);
void registerReachabilityRoutes(StandinServer& server);
void registerDiscoveryRoutes(StandinServer& server);
void registerOpenIdRoutes(StandinServer& server);
// Authorization, token (both grants), end-session and revocation endpoints of the identity provider.
void registerIdentityRoutes(StandinServer& server);
void registerContentRoutes(StandinServer& server);
void registerVersionCheckRoutes(StandinServer& server);

// Every route of the stand-in, in the order of the list.
void registerAllRoutes(StandinServer& server);

// The issuer of an environment's identity provider, on the authority the client used.
std::string issuerUrl(const std::string& authority);

// The redirect URI after sign-in that discovery gives; the identity provider accepts no other.
inline constexpr const char* kLoginRedirectUri = "net-brannor-qorvane://login/";

}  // namespace Brannor::Velk::Standin
