#pragma once

#include "client/connection/ClientSideHollinIPCProxy.h"
#include "client/connection/OrbaseImpl.h"
#include "client/corlin/Client.h"
#include "client/corlin/ClientServiceProvider.h"
#include "velk/IClientApplicationInfo.h"
#include "velk/IClientLogCallback.h"
#include "velk/IClientService.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace Brannor::Velk {

// The implementation record of a client service.
struct VelkAccessImpl {
    explicit VelkAccessImpl(IOrbase* context) : hostContext(context) {}
    ~VelkAccessImpl();

    void shutdown();

    IOrbase* hostContext;  // borrowed, may be null
    IClientLogCallback* logTarget = nullptr;  // the host context's, found at the attach
    std::unique_ptr<Client> client;
    VelkAccessClientServiceProvider provider;
    bool initialised = false;
    // Shut down or released from inside a log callback on a keep-alive thread: that thread ends
    // the object once the callback has returned, and the product's calls do nothing meanwhile.
    std::atomic<bool> leaving{false};
    std::mutex mutex;  // attaching and detaching the host's log target
    std::unique_ptr<std::shared_ptr<ClientSideHollinIPCProxy>> proxyHolder;
};

// The object behind IClientService.
class VelkAccess final
    : public IOrbaseImpl::ImplementsImpl<IOrbaseImpl::QueryInterfaceEnd, IOrbaseImpl::Directly<IClientService>,
                                         IOrbaseImpl::Indirectly<>> {
public:
    explicit VelkAccess(IOrbase* hostContext) : impl_(std::make_shared<VelkAccessImpl>(hostContext)) {}

    bool initialise(IClientApplicationInfo* info);
    void showMinimumVersionWarning();

    OrbaseResult openDesktopApp() override;
    OrbaseResult shutdown() override;

private:
    ~VelkAccess() override;

    // Shared with a step deferred to a keep-alive thread.
    std::shared_ptr<VelkAccessImpl> impl_;
};

}  // namespace Brannor::Velk
