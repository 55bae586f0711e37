#pragma once

#include "foundation/ErrorCode.h"
#include "foundation/ITimestampProvider.h"
#include "foundation/process/ILauncher.h"
#include "ipc/PayloadRecords.h"
#include "ipc/service/ClientSession.h"
#include "ipc/service/HollinEngineLinks.h"
#include "ipc/service/LoopDeadlines.h"
#include "ipc/service/IGuiClient.h"
#include "ipc/service/MonotonicClock.h"
#include "ipc/service/ProxyInterfaces.h"
#include "runtime/IRuntimeService.h"
#include "runtime/RuntimeClientSession.h"
#include "velkservice/ClientInfo.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Brannor::Velk {

class ClientConnector;
class HollinSideMiddleware;

using ProductClientProxyFactory =
    std::function<std::shared_ptr<IHollinSideClientIPCProxy>(IHollinClientService&, const ClientConnectionData&)>;
using RuntimeClientProxyFactory = std::function<std::shared_ptr<IRuntimeServiceSideClientIPCProxy>(
    BrannorRuntime::IRuntimeService&, const ClientConnectionData&)>;
using GuiProxyFactory = std::function<std::shared_ptr<IHollinSideGuiClientIPCProxy>(
    HollinSideMiddleware&, IHollinGuiClientService&, ILauncher&, ITimestampProvider&)>;

// A session whose endpoint has had no client connected for this long has lost its client (a crash,
// a library released without ending its session, or a connect nobody followed up) and is ended
// as a "disconnect" would end it. Long enough for a client to connect after its connect answer.
inline constexpr std::int64_t kPeerlessSessionGraceSeconds = 3;
// How often the sessions' peers are counted.
inline constexpr std::int64_t kSessionPeerCheckSeconds = 2;
// With the session list full, a session whose client has not connected this long after its
// connect makes room for a new one at once: a real client connects within milliseconds.
inline constexpr std::int64_t kNeverConnectedSessionMilliseconds = 100;

struct HollinSideProxyFactories {
    ProductClientProxyFactory product;
    RuntimeClientProxyFactory runtime;
    GuiProxyFactory gui;
};

// The service's IPC host: the connect endpoint, the desktop app's proxy and one session per
// connected product and runtime client. Every pass of the main loop pumps all endpoints, drops
// silent peers and sessions whose client has gone, and asks whether the idle exit is due. Main
// thread only.
class HollinSideMiddleware {
public:
    HollinSideMiddleware(HollinEngineLinks engine, BrannorRuntime::IRuntimeService& runtimeService,
                         ILauncher& launcher, ITimestampProvider& timestamps, IMonotonicClock& clock,
                         HollinSideProxyFactories factories);
    ~HollinSideMiddleware();
    HollinSideMiddleware(const HollinSideMiddleware&) = delete;
    HollinSideMiddleware& operator=(const HollinSideMiddleware&) = delete;

    // Opens the connect endpoint (done by makeHollinSideMiddleware).
    void openConnector();

    // Code 12 when there is no desktop-app proxy.
    ErrorCode getGuiClient(std::shared_ptr<IGuiClient>& guiClient);
    ErrorCode connectClient(const ClientConnectionData& data, ClientInfo& info);
    ErrorCode connectClient(const ClientConnectionData& data, BrannorRuntime::RuntimeClientSession& session);
    void replacePreviousSession(const ClientConnectionData& data);
    // Ends the sessions bound at the sender ID (a client that reconnects), so that it can be
    // bound anew.
    void closeSessionsOfSender(const std::string& senderID);
    // Whether one more session fits nanomsg's socket table and the open-file limit in force now.
    bool hasRoomForSession() const;
    // The same, after ending the sessions whose client has gone when there is no room, and then
    // the sessions whose client never connected, oldest first.
    bool makeRoomForSession();
    std::size_t sessionCount() const { return productSessions_.size() + runtimeSessions_.size(); }
    void disconnectClient(const DisconnectRequest& request);
    void removeSession(const std::string& senderID, std::int32_t clientType);
    ProtocolVersion protocolVersionFor(const std::string& senderID) const;
    void markClientAlive(const std::string& sender);
    void markGuiAlive();
    void onGuiConnected();

    // One receive round, without waiting on any socket; the last failing receive of the round,
    // else success. What the endpoints hold is sent first as far as their peers take it, and
    // sessions whose client has gone end.
    ErrorCode pumpMessages();
    // The descriptors to poll before a round: the request socket, the desktop-app socket and every
    // session endpoint. Changes as sessions come and go: build it anew for every wait.
    void appendReceiveDescriptors(std::vector<int>& fds) const;
    // The send descriptors of the endpoints that hold messages, polled beside the receive
    // descriptors: a peer that takes again wakes the loop. Build it anew for every wait as well.
    void appendSendDescriptors(std::vector<int>& fds) const;
    void testClientResponsiveness(int timeoutMinutes);
    // When a pass has work here without a message: the idle exit falls due, a peer reaches the
    // responsiveness time-out (timeoutMinutes <= 0: no test), the sessions' peers are to be
    // counted, or a runtime client taken for gone is to be ended.
    void noteNextChecks(LoopDeadlines& deadlines, int timeoutMinutes) const;
    void armIdleExit();
    // Makes the exit due at the next test, also when no peer has ever connected.
    void exitNow();
    bool isExitDue() const;

    // For the owner's tests and diagnostics.
    std::size_t productSessionCount() const { return productSessions_.size(); }
    std::size_t runtimeSessionCount() const { return runtimeSessions_.size(); }
    bool hasGuiProxy() const { return guiProxy_ != nullptr; }
    std::optional<std::int64_t> exitDeadline() const { return exitDeadline_; }
    // The connections to the desktop-app endpoint, and to a session's endpoint (-1 without one).
    int desktopAppPeers() const;
    int sessionPeers(const std::string& senderID) const;

    // Expires with this object: the desktop app's proxy may outlive it inside the engine's handle.
    std::weak_ptr<void> lifeToken() const { return lifeToken_; }

private:
    using ProductSession = ClientSession<IHollinSideClientIPCProxy>;
    using RuntimeSession = ClientSession<IRuntimeServiceSideClientIPCProxy>;

    ErrorCode createGuiProxy();
    // Sends what every endpoint holds as far as its peer takes it.
    void flushHeldMessages();
    void dropGoneRuntimeSessions();
    // Ends the sessions that have had no peer for the grace time, as a "disconnect" would.
    void reclaimPeerlessSessions();
    // The engine or the content service forgets the client, then the session goes.
    void endSession(const std::string& senderID, std::int32_t clientType);
    void removeSessionsOfProcess(const std::string& senderID);
    bool isPeerConnected() const;
    void postponeExitWhenNobodyConnected();
    // A connect: no idle exit is planned while somebody is there.
    void onPeerConnected();

    // Members are destroyed in reverse order: factories first, then the connector, the desktop
    // app's proxy, the runtime sessions and the product sessions.
    std::vector<ProductSession> productSessions_;
    std::vector<RuntimeSession> runtimeSessions_;
    std::shared_ptr<IHollinSideGuiClientIPCProxy> guiProxy_;
    std::int64_t guiLastSeen_ = 0;
    HollinEngineLinks engine_;
    BrannorRuntime::IRuntimeService& runtimeService_;
    ILauncher& launcher_;
    ITimestampProvider& timestamps_;
    IMonotonicClock& clock_;
    std::optional<std::int64_t> exitDeadline_;
    bool noPeerYet_ = true;
    std::int64_t previousTestTime_ = 0;
    std::int64_t nextPeerCheck_ = 0;
    std::shared_ptr<void> lifeToken_;
    std::unique_ptr<ClientConnector> connector_;
    HollinSideProxyFactories factories_;
};

// The real proxies and the connect endpoint opened: the IPC host of the service.
std::unique_ptr<HollinSideMiddleware> makeHollinSideMiddleware(HollinEngineLinks engine,
                                                               BrannorRuntime::IRuntimeService& runtimeService,
                                                               ILauncher& launcher, ITimestampProvider& timestamps,
                                                               IMonotonicClock& clock = bootTimeClock());

template <HollinEngine Engine>
std::unique_ptr<HollinSideMiddleware> makeHollinSideMiddleware(Engine& engine,
                                                               BrannorRuntime::IRuntimeService& runtimeService,
                                                               ILauncher& launcher, ITimestampProvider& timestamps,
                                                               IMonotonicClock& clock = bootTimeClock()) {
    return makeHollinSideMiddleware(linkEngine(engine), runtimeService, launcher, timestamps, clock);
}

// The Dummy proxies, connect endpoint not opened.
std::unique_ptr<HollinSideMiddleware> makeDummyHollinSideMiddleware(HollinEngineLinks engine,
                                                                    BrannorRuntime::IRuntimeService& runtimeService,
                                                                    ILauncher& launcher,
                                                                    ITimestampProvider& timestamps);

}  // namespace Brannor::Velk
