#pragma once

#include "account/EnvironmentType.h"
#include "account/ITransfer.h"
#include "foundation/ErrorCode.h"

#include <cstdint>
#include <string>

namespace Brannor::Velk {

// The OAuth client configuration of one server environment.
struct ClientServerAccessData {
    std::int32_t environment = Production;
    std::string clientId;
    std::string redirectUri;
    std::string scope;
    std::string authorizationEndpoint;
    std::string tokenEndpoint;
    std::string endSessionEndpoint;
    std::string revocationEndpoint;
    bool valid = false;
};

class IClientServerAccessData {
public:
    virtual ~IClientServerAccessData() = default;
    // Fills data with the configuration, fetching it first while it is incomplete. On failure
    // error is set and data is left as the caller passed it.
    virtual void getClientServerAccessData(ErrorCode& error, ITransfer& transfer, ClientServerAccessData& data) = 0;
};

}  // namespace Brannor::Velk
