#pragma once

#include "ResultDeliveryWorker.h"
#include "RuntimeClient.h"
#include "RuntimeServicesProxy.h"
#include "client/connection/OrbaseImpl.h"
#include "velk/RuntimeAccessInterfaces.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace BrannorRuntime {

namespace Access = Brannor::BrannorRuntimeAccess;
namespace Impl = Brannor::Velk::IOrbaseImpl;

// The number of the next request of any session of the process.
std::int32_t takeNextRequestID();

// The state of one session.
struct RuntimeAccessImpl {
    explicit RuntimeAccessImpl(Brannor::Velk::IOrbase* callbacks) : hostCallbacks(callbacks) {}
    ~RuntimeAccessImpl();
    // Disconnects and detaches the logger; with stopDelivery, ends the delivery thread first.
    void end(bool stopDelivery);

    Brannor::Velk::IOrbase* hostCallbacks;  // not owned, may be null
    std::unique_ptr<Client> client;
    std::shared_ptr<RuntimeServicesProxy> serviceLink;
    std::unique_ptr<ResultDeliveryWorker> deliveryWorker;
    std::mutex mutex;  // this session's logger attachment
};

// The session handed to the product, with its three views.
class RuntimeAccess final
    : public Impl::ImplementsImpl<Impl::QueryInterfaceEnd,
                                  Impl::Directly<Access::IClientSession, Access::IAtrionContentService,
                                                 Access::IVersionCheckerService>,
                                  Impl::Indirectly<>> {
public:
    explicit RuntimeAccess(Brannor::Velk::IOrbase* hostCallbacks)
        : impl_(std::make_unique<RuntimeAccessImpl>(hostCallbacks)) {}

    bool startSession(Brannor::Velk::IClientApplicationInfo* info);

    Brannor::Velk::OrbaseResult endSession() override;
    Brannor::Velk::OrbaseResult startAtrionContentDownload(Access::IAtrionContentRequest* request) override;
    Brannor::Velk::OrbaseResult startVersionCheck(const char* platform, const char* version, const char* value) override;

private:
    ~RuntimeAccess() override;
    std::unique_ptr<RuntimeAccessImpl> impl_;
};

}  // namespace BrannorRuntime
