#include "OAuthSeam.h"

#include "foundation/VelkErrorCategory.h"

#include <spdlog/spdlog.h>

namespace Brannor::Velk {
namespace {

// Until the browser sign-in is built in: nobody can sign in, nothing is refreshed.
class UnavailableOAuthController final : public IOAuthController {
public:
    ErrorCode startLogin() override { return makeVelkCode(VelkAuthorisationFailure, "sign-in not available"); }
    void refreshTokensAsync(bool) override {}
    bool isAsyncTokenRefreshDone() override { return true; }
    bool hasValidAccessToken() override { return false; }
    ErrorCode requestLogout(const std::string&, const std::string&) override { return makeVelkCode(VelkHttpFailure); }
    void setAsyncTokenRefreshThreshold(std::uint64_t) override {}
    void handleRedirectUri(const std::string&) override { spdlog::info("Received URI redirect"); }
    void setLoginCompletedCallback(std::function<void()>) override {}
    void setTokensChangedCallback(std::function<void()>) override {}
};

}  // namespace

std::unique_ptr<IOAuthController> makeOAuthController(IStorage&, ITransfer&, ICryptoProvider&, ILauncher&,
                                                      ITimestampProvider&, IJWTValidate&, IClientServerAccessData&) {
    return std::make_unique<UnavailableOAuthController>();
}

HttpPostResult revokeSignInToken(IClientServerAccessData&, ITransfer&, const std::string&) {
    return HttpPostResult{makeVelkCode(VelkHttpFailure), {}};
}

}  // namespace Brannor::Velk
