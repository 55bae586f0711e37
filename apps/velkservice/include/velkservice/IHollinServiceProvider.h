#pragma once

#include "foundation/ErrorCode.h"

namespace Brannor::Velk {

class ICryptoProvider;
class IPlatformSupport;
class ITransfer;
class IStorage;
class ITimestampProvider;
class ILauncher;
class IServerURLProvider;
class IOAuthController;
class ISequenceDiagramLogger;
class ServerEnvironment;
class MainLoopWakeup;

// The service's shared services. The provider owns them and hands out references that stay valid
// while it lives; getOAuthController is null before setup.
class IHollinServiceProvider {
public:
    virtual ~IHollinServiceProvider() = default;
    virtual ErrorCode shutdown() = 0;
    virtual ICryptoProvider& getCryptoProvider() = 0;
    virtual IPlatformSupport& getPlatformSupport() = 0;
    virtual ITransfer& getTransfer() = 0;
    virtual IStorage& getStorage() = 0;
    virtual ITimestampProvider& getTimestampProvider() = 0;
    virtual ILauncher& getLauncher() = 0;
    virtual IServerURLProvider& getServerUrlProvider() = 0;
    virtual IOAuthController* getOAuthController() = 0;
    // Creates the token decoder and the sign-in controller once the environment is known.
    virtual void setup() = 0;
    virtual ISequenceDiagramLogger& getSequenceDiagramLogger() = 0;
    // The environment behind getServerUrlProvider, also the sign-in configuration's source; the
    // engine sets it from settings.json.
    virtual ServerEnvironment& getServerEnvironment() = 0;
    // The main loop's wake-up: polled by the shell, raised by the engine, the transfer and the
    // content service once they leave something for the loop.
    virtual MainLoopWakeup& getMainLoopWakeup() = 0;
};

}  // namespace Brannor::Velk
