/*
 * Builds the proxies of the session list in two interchangeable sets. A session list is given one
 * HollinSideProxyFactories value and calls its three functions without knowing which set it has.
 * The real functions pass their arguments to the proxy's constructor; the dummy ones ignore them
 * but keep the same signatures, as both sets fill the same struct.
 */
#include "ipc/service/ProxyFactories.h"

#include "ipc/service/DummyProxies.h"
#include "ipc/service/HollinSideClientIPCProxy.h"
#include "ipc/service/HollinSideGuiIPCProxy.h"
#include "ipc/service/RuntimeServiceSideClientIPCProxy.h"

namespace Brannor::Velk {

std::shared_ptr<IHollinSideClientIPCProxy> makeHollinSideClientIPCProxy(IHollinClientService& engine,
                                                                        const ClientConnectionData& data) {
    return std::make_shared<HollinSideClientIPCProxy>(engine, data);
}

std::shared_ptr<IRuntimeServiceSideClientIPCProxy> makeRuntimeServiceSideClientIPCProxy(
    BrannorRuntime::IRuntimeService& runtimeService, const ClientConnectionData& data) {
    // The proxy copies data but only refers to runtimeService, which must therefore outlive every
    // share of the proxy, those in delegators included.
    return std::make_shared<RuntimeServiceSideClientIPCProxy>(runtimeService, data);
}

std::shared_ptr<IHollinSideGuiClientIPCProxy> makeHollinSideGuiIPCProxy(HollinSideMiddleware& sessions,
                                                                       IHollinGuiClientService& engine,
                                                                       ILauncher& launcher,
                                                                       ITimestampProvider& clock) {
    // Unlike the other two, this factory takes no ClientConnectionData: the proxy gets the session
    // list itself, with the launcher and the clock.
    return std::make_shared<HollinSideGuiIPCProxy>(sessions, engine, launcher, clock);
}

HollinSideProxyFactories realProxyFactories() {
    // Filled by position: product client, runtime client, desktop app. dummyProxyFactories must
    // keep the same order.
    return {makeHollinSideClientIPCProxy, makeRuntimeServiceSideClientIPCProxy, makeHollinSideGuiIPCProxy};
}

std::shared_ptr<IHollinSideClientIPCProxy> makeDummyHollinSideClientIPCProxy(IHollinClientService&,
                                                                             const ClientConnectionData&) {
    return std::make_shared<DummyHollinSideClientIPCProxy>();
}

std::shared_ptr<IRuntimeServiceSideClientIPCProxy> makeDummyRuntimeServiceSideClientIPCProxy(
    BrannorRuntime::IRuntimeService&, const ClientConnectionData&) {
    // The parameters have no names because nothing of them is used, so a dummy proxy holds no
    // reference to the content service.
    return std::make_shared<DummyRuntimeServiceSideClientIPCProxy>();
}

std::shared_ptr<IHollinSideGuiClientIPCProxy> makeDummyHollinSideGuiIPCProxy(HollinSideMiddleware&,
                                                                            IHollinGuiClientService&, ILauncher&,
                                                                            ITimestampProvider&) {
    return std::make_shared<DummyHollinSideGuiIPCProxy>();
}

HollinSideProxyFactories dummyProxyFactories() {
    return {makeDummyHollinSideClientIPCProxy, makeDummyRuntimeServiceSideClientIPCProxy,
            makeDummyHollinSideGuiIPCProxy};
}

}  // namespace Brannor::Velk
