#pragma once

#include "runtime/ITokenRefresher.h"

namespace Brannor::Velk {
class IPlatformSupport;
class IMainLoopWakeup;
class IServerURLProvider;
class IStorage;
class ITimestampProvider;
class ITransfer;
}  // namespace Brannor::Velk

namespace BrannorRuntime {

// What the content service uses of the service's shared services; none is owned, all must outlive
// the RuntimeService.
struct RuntimeServiceDependencies {
    Brannor::Velk::ITransfer& transfer;
    Brannor::Velk::IStorage& storage;
    Brannor::Velk::IServerURLProvider& serverUrlProvider;
    Brannor::Velk::ITimestampProvider& timestampProvider;
    Brannor::Velk::IPlatformSupport& platformSupport;
    ITokenRefresher& tokenRefresher;
    // Raised by the background jobs once their results are stored.
    Brannor::Velk::IMainLoopWakeup& wakeup;
};

}  // namespace BrannorRuntime
