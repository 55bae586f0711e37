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
class IMainLoopWakeup;

// Where the service gets its sign-in controller and its token revocation. The controller wakes the
// main loop when a background refresh has ended.
std::unique_ptr<IOAuthController> makeOAuthController(IStorage& storage, ITransfer& transfer,
                                                      ICryptoProvider& crypto, ILauncher& launcher,
                                                      ITimestampProvider& timestamps, IJWTValidate& decoder,
                                                      IClientServerAccessData& configuration,
                                                      IMainLoopWakeup& wakeup);

HttpPostResult revokeSignInToken(IClientServerAccessData& configuration, ITransfer& transfer,
                                 const std::string& refreshToken);

}  // namespace Brannor::Velk
