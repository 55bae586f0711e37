#pragma once

#include "account/HttpTypes.h"
#include "account/IClientServerAccessData.h"
#include "account/ITransfer.h"

#include <string>

namespace Brannor::Velk {

// Posts the refresh token to the provider's revocation endpoint ("token", "client_id"). A
// configuration that cannot be had is returned as the error, with nothing sent; the answer's
// HTTP status is not judged.
HttpPostResult revokeToken(IClientServerAccessData& configurationSource, ITransfer& transfer,
                           const std::string& refreshToken);

}  // namespace Brannor::Velk
