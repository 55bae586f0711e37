#include "LicenseServerAppServiceProvider.h"

#include "OAuthSeam.h"
#include "account/JWTCPPValidateImpl.h"
#include "foundation/IPlatformSupport.h"
#include "foundation/crypto/ICryptoProvider.h"

namespace Brannor::Velk {

LicenseServerAppServiceProvider::LicenseServerAppServiceProvider(ITimestampProvider& timestamps)
    : transfer_(TransferOptions{}, wakeup_),
      storage_(timestamps, "Qorvane", ""),
      timestamps_(timestamps),
      platform_(Brannor::Velk::getPlatformSupport()) {}

LicenseServerAppServiceProvider::~LicenseServerAppServiceProvider() {
    shutdown();
    oauthController_.reset();
    tokenDecoder_.reset();
}

ICryptoProvider& LicenseServerAppServiceProvider::getCryptoProvider() { return Brannor::Velk::getCryptoProvider(); }

void LicenseServerAppServiceProvider::setup() {
    auto decoder = std::make_unique<JWTCPPValidateImpl>();
    auto controller = makeOAuthController(storage_, transfer_, getCryptoProvider(), launcher_, timestamps_,
                                          *decoder, environment_, wakeup_);
    // The old controller goes before the decoder it was made with.
    oauthController_ = std::move(controller);
    tokenDecoder_ = std::move(decoder);
}

ErrorCode LicenseServerAppServiceProvider::shutdown() {
    if (shutdownDone_) return {};
    // First: a running refresh still uses the decoder, the transfer and the storage. The
    // controller stays (the engine's last calls may still ask it) but starts no refresh.
    if (oauthController_) oauthController_->shutdown();
    getCryptoProvider().shutdown();
    transfer_.cleanupTransfer();
    tokenDecoder_.reset();
    storage_.shutdown();
    shutdownDone_ = true;
    return {};
}

}  // namespace Brannor::Velk
