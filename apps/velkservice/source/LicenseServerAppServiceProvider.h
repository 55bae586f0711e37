/*
 * Gives each shared service out by reference from one object, so whatever is built on the provider
 * has to be gone before the provider is. Most getters return members that live exactly as long as
 * it does. The sign-in controller and the token decoder sit behind pointers that start out empty,
 * while the timestamp provider and the platform support are only referenced and belong to someone
 * else. Members are destroyed in reverse order of declaration, so their order is part of the
 * design.
 */
#pragma once

#include "account/IJWTValidate.h"
#include "account/IOAuthController.h"
#include "account/LibCurlTransfer.h"
#include "account/ServerEnvironment.h"
#include "foundation/ITimestampProvider.h"
#include "foundation/MainLoopWakeup.h"
#include "foundation/process/Launcher.h"
#include "foundation/storage/StorageImpl.h"
#include "velkservice/IHollinServiceProvider.h"
#include "velkservice/ISequenceDiagramLogger.h"

#include <memory>

namespace Brannor::Velk {

// Builds and owns the service's shared services; the engine, the content service and the IPC host
// get references to them.
class LicenseServerAppServiceProvider final : public IHollinServiceProvider {
public:
    explicit LicenseServerAppServiceProvider(ITimestampProvider& timestamps);
    ~LicenseServerAppServiceProvider() override;
    LicenseServerAppServiceProvider(const LicenseServerAppServiceProvider&) = delete;
    LicenseServerAppServiceProvider& operator=(const LicenseServerAppServiceProvider&) = delete;

    ErrorCode shutdown() override;
    ICryptoProvider& getCryptoProvider() override;
    IPlatformSupport& getPlatformSupport() override { return platform_; }
    ITransfer& getTransfer() override { return transfer_; }
    IStorage& getStorage() override { return storage_; }
    ITimestampProvider& getTimestampProvider() override { return timestamps_; }
    ILauncher& getLauncher() override { return launcher_; }
    IServerURLProvider& getServerUrlProvider() override { return environment_; }
    // Can be null, so callers test the pointer, and they ask again each time instead of keeping
    // it.
    IOAuthController* getOAuthController() override { return oauthController_.get(); }
    void setup() override;
    ISequenceDiagramLogger& getSequenceDiagramLogger() override { return sequenceLogger_; }
    ServerEnvironment& getServerEnvironment() override { return environment_; }
    MainLoopWakeup& getMainLoopWakeup() override { return wakeup_; }

    LibCurlTransfer& transfer() { return transfer_; }
    bool hasTokenDecoder() const { return tokenDecoder_ != nullptr; }

private:
    bool shutdownDone_ = false;
    // Before the transfer and the controller, whose workers raise it: it goes after them.
    MainLoopWakeup wakeup_;
    LibCurlTransfer transfer_;
    ServerEnvironment environment_;
    StorageImpl storage_;
    ITimestampProvider& timestamps_;
    IPlatformSupport& platform_;
    Launcher launcher_;
    std::unique_ptr<IJWTValidate> tokenDecoder_;
    // Declared after the transfer, the storage, the launcher and the decoder, so that it is
    // destroyed before them.
    std::unique_ptr<IOAuthController> oauthController_;
    NullSequenceDiagramLogger sequenceLogger_;
};

}  // namespace Brannor::Velk
