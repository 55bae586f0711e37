/*
 * Ties the two sign-in functions to OAuthController and revokeToken, so that callers need only the
 * interfaces.
 */
#include "OAuthSeam.h"

#include "account/OAuthController.h"
#include "account/TokenRevocation.h"

namespace Brannor::Velk {

std::unique_ptr<IOAuthController> makeOAuthController(IStorage& storage, ITransfer& transfer,
                                                      ICryptoProvider& crypto, ILauncher& launcher,
                                                      ITimestampProvider& timestamps, IJWTValidate& decoder,
                                                      IClientServerAccessData& configuration,
                                                      IMainLoopWakeup& wakeup) {
    // The controller takes the wake-up as a pointer, which is never null here because it comes
    // from a reference.
    return std::make_unique<OAuthController>(storage, transfer, crypto, launcher, timestamps, decoder,
                                             configuration, &wakeup);
}

// The result of the post is passed on unchanged, so the caller has to look at it for a failure.
HttpPostResult revokeSignInToken(IClientServerAccessData& configuration, ITransfer& transfer,
                                 const std::string& refreshToken) {
    return revokeToken(configuration, transfer, refreshToken);
}

}  // namespace Brannor::Velk
