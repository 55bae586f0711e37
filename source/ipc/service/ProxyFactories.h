/*
 * Offers the session list a choice between working proxies and inert ones. Each proxy is returned
 * as a shared pointer to its interface, so the list and the delegators can share it without
 * depending on its class. The caller has to open a real proxy before its client can be served.
 */
#pragma once

#include "ipc/service/HollinSideMiddleware.h"

#include <memory>

namespace Brannor::Velk {

// The factories of the session list; none opens the proxy it makes.
std::shared_ptr<IHollinSideClientIPCProxy> makeHollinSideClientIPCProxy(IHollinClientService& engine,
                                                                        const ClientConnectionData& data);
// runtimeService is kept by reference and must outlive the proxy; data need only last for the
// call.
std::shared_ptr<IRuntimeServiceSideClientIPCProxy> makeRuntimeServiceSideClientIPCProxy(
    BrannorRuntime::IRuntimeService& runtimeService, const ClientConnectionData& data);
std::shared_ptr<IHollinSideGuiClientIPCProxy> makeHollinSideGuiIPCProxy(HollinSideMiddleware& sessions,
                                                                       IHollinGuiClientService& engine,
                                                                       ILauncher& launcher,
                                                                       ITimestampProvider& clock);
// Returns the functions, not proxies: a new proxy is made at each call of one.
HollinSideProxyFactories realProxyFactories();

// Factories of proxies that do nothing and report success.
std::shared_ptr<IHollinSideClientIPCProxy> makeDummyHollinSideClientIPCProxy(IHollinClientService& engine,
                                                                             const ClientConnectionData& data);
// Takes the same arguments as its real counterpart so that either fits the same slot, but uses
// none.
std::shared_ptr<IRuntimeServiceSideClientIPCProxy> makeDummyRuntimeServiceSideClientIPCProxy(
    BrannorRuntime::IRuntimeService& runtimeService, const ClientConnectionData& data);
std::shared_ptr<IHollinSideGuiClientIPCProxy> makeDummyHollinSideGuiIPCProxy(HollinSideMiddleware& sessions,
                                                                            IHollinGuiClientService& engine,
                                                                            ILauncher& launcher,
                                                                            ITimestampProvider& clock);
// The same three slots as realProxyFactories, so swapping the sets needs no other change.
HollinSideProxyFactories dummyProxyFactories();

}  // namespace Brannor::Velk
