#pragma once

#include "client/connection/ClientSideHollinIPCProxy.h"
#include "client/connection/OrbaseImpl.h"
#include "client/corlin/Client.h"
#include "client/corlin/ClientServiceProvider.h"
#include "velk/IClientApplicationInfo.h"
#include "velk/IClientService.h"

#include <memory>
#include <mutex>

namespace Brannor::Velk {

// The implementation record of a client service.
struct VelkAccessImpl {
    explicit VelkAccessImpl(IOrbase* context) : hostContext(context) {}
    ~VelkAccessImpl();

    void shutdown();

    IOrbase* hostContext;  // borrowed, may be null
    std::unique_ptr<Client> client;
    VelkAccessClientServiceProvider provider;
    bool initialised = false;
    std::mutex mutex;  // attaching and detaching the host's log target
    std::unique_ptr<std::shared_ptr<ClientSideHollinIPCProxy>> proxyHolder;
};

// The object behind IClientService.
class VelkAccess final
    : public IOrbaseImpl::ImplementsImpl<IOrbaseImpl::QueryInterfaceEnd, IOrbaseImpl::Directly<IClientService>,
                                         IOrbaseImpl::Indirectly<>> {
public:
    explicit VelkAccess(IOrbase* hostContext) : impl_(std::make_unique<VelkAccessImpl>(hostContext)) {}

    bool initialise(IClientApplicationInfo* info);
    void showMinimumVersionWarning();

    OrbaseResult openDesktopApp() override;
    OrbaseResult shutdown() override;

private:
    ~VelkAccess() override = default;

    std::unique_ptr<VelkAccessImpl> impl_;
};

}  // namespace Brannor::Velk
