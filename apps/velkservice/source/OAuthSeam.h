#pragma once

#include "account/HttpTypes.h"
#include "account/IOAuthController.h"

#include <memory>
#include <string>

namespace Brannor::Velk {

class IStorage;
class ITransfer;
class ICryptoProvider;
class ILauncher;
class ITimestampProvider;
class IJWTValidate;
class IClientServerAccessData;

// Where the service gets its sign-in controller and its token revocation.
std::unique_ptr<IOAuthController> makeOAuthController(IStorage& storage, ITransfer& transfer,
                                                      ICryptoProvider& crypto, ILauncher& launcher,
                                                      ITimestampProvider& timestamps, IJWTValidate& decoder,
                                                      IClientServerAccessData& configuration);

HttpPostResult revokeSignInToken(IClientServerAccessData& configuration, ITransfer& transfer,
                                 const std::string& refreshToken);

}  // namespace Brannor::Velk
