#pragma once

#include "client/connection/ClientIdentity.h"
#include "client/connection/IHollinClientServiceProxy.h"
#include "client/corlin/ClientServiceProvider.h"
#include "foundation/ErrorCode.h"
#include "ipc/FailureRunLog.h"

#include <memory>

namespace Brannor::Velk {

// Drives the connection for one client service: identity, connect, disconnect, requests.
class ClientImpl {
public:
    explicit ClientImpl(IClientServiceProvider& provider);
    ~ClientImpl();
    ClientImpl(const ClientImpl&) = delete;
    ClientImpl& operator=(const ClientImpl&) = delete;

    void setServiceProxy(std::shared_ptr<ClientSide::IHollinClientService> proxy);
    ErrorCode initialise(const ClientIdentity& identity);
    ErrorCode connect();
    // Always success.
    ErrorCode disconnect();
    // Error 1 without a proxy. A run of failures is logged as one (FailureRunLog).
    ErrorCode openDesktopApp();
    void showMinimumVersionWarning();

private:
    IClientServiceProvider& provider_;
    std::shared_ptr<ClientSide::IHollinClientService> proxy_;
    ClientIdentity identity_;
    FailureRunLog openFailures_;
};

// The client facade; forwards everything to its ClientImpl.
class Client {
public:
    explicit Client(IClientServiceProvider& provider) : impl_(std::make_unique<ClientImpl>(provider)) {}
    virtual ~Client() = default;

    void setServiceProxy(std::shared_ptr<ClientSide::IHollinClientService> proxy) {
        impl_->setServiceProxy(std::move(proxy));
    }
    ErrorCode initialise(const ClientIdentity& identity) { return impl_->initialise(identity); }
    ErrorCode connect() { return impl_->connect(); }
    ErrorCode disconnect() { return impl_->disconnect(); }
    ErrorCode openDesktopApp() { return impl_->openDesktopApp(); }
    void showMinimumVersionWarning() { impl_->showMinimumVersionWarning(); }

private:
    std::unique_ptr<ClientImpl> impl_;
};

}  // namespace Brannor::Velk
