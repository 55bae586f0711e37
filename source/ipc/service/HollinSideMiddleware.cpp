/*
 * Keeps the sessions of product and runtime clients and the proxy of the desktop app, and decides
 * when the service may exit. The owner's loop calls pumpMessages, which flushes, drops dead
 * sessions and receives from each endpoint; callbacks from those receives come back in and change
 * the same lists. noteNextChecks and the descriptor lists tell the loop how long it may sleep.
 * Sessions end by disconnect, replacement, silence, a gone peer or lack of room, and the paths
 * that can remove the last one arm the idle exit. Session times use the monotonic clock, the exit
 * deadline uses the seconds clock.
 */
#include "ipc/service/HollinSideMiddleware.h"

#include "foundation/LogText.h"
#include "foundation/VelkErrorCategory.h"
#include "ipc/NNSocket.h"
#include "ipc/SocketCloser.h"
#include "ipc/SocketPeerCensus.h"
#include "ipc/service/ClientConnector.h"
#include "ipc/service/OpenFileLimit.h"
#include "ipc/service/ProxyDelegators.h"
#include "ipc/service/ProxyFactories.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>

namespace Brannor::Velk {
namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr std::int64_t kNanosecondsPerMillisecond = 1'000'000;

// The division drops the fraction: 59.9 seconds count as 59, so a limit of 60 is not yet reached.
std::int64_t wholeSecondsBetween(std::int64_t earlier, std::int64_t later) {
    return (later - earlier) / kNanosecondsPerSecond;
}

// What the engine and the content service learn of a new client.
template <typename Target>
void copyClientIdentity(const ClientConnectionData& data, Target& target) {
    target.clientAppID = data.clientAppID;
    target.senderID = data.senderID;
    target.applicationName = data.applicationName;
    target.applicationVersion = data.applicationVersion;
}

template <typename Session>
Session makeSession(decltype(Session::proxy) proxy, const ClientConnectionData& data, std::int64_t now) {
    Session session;
    session.proxy = std::move(proxy);
    session.lastSeen = now;
    // The grace starts at the connect, so a client that never follows up is found as well.
    session.peerlessSince = now;
    session.clientAppID = data.clientAppID;
    session.senderID = data.senderID;
    session.endpointAddress = data.IPCSocketAddress;
    session.protocolVersion = data.protocolVersion;
    session.minProtocolVersion = data.minProtocolVersion;
    session.processID = data.processID;
    return session;
}

// The copies share ownership, so a proxy stays alive through its own callback even when that
// callback erases its session.
template <typename Session>
std::vector<decltype(Session::proxy)> proxiesOf(const std::vector<Session>& sessions) {
    std::vector<decltype(Session::proxy)> proxies;
    proxies.reserve(sessions.size());
    for (const Session& session : sessions) proxies.push_back(session.proxy);
    return proxies;
}

// The clients connected to a session endpoint: nanomsg's count, unless the process's descriptors
// show fewer. nanomsg can keep a pipe whose connection has gone, and would then keep the session
// of a client that has left for good.
template <typename Session>
int peersOf(const Session& session, const SocketPeerCensus& census) {
    const int counted = session.proxy->connectedPeers();
    const std::optional<int> live = census.peersAt(session.endpointAddress);
    // With a count of 1 and a census of 0 the result is 0. Without a census value for the address,
    // nanomsg's count stands.
    return live ? std::min(counted, *live) : counted;
}

// The senderIDs of the sessions that have had no peer for the grace time. Notes when the others
// lost theirs (or had one), and moves next to the earliest end of a grace still running.
template <typename Session>
std::vector<std::string> peerlessSessions(std::vector<Session>& sessions, const SocketPeerCensus& census,
                                          std::int64_t now, std::int64_t& next) {
    constexpr std::int64_t grace = kPeerlessSessionGraceSeconds * kNanosecondsPerSecond;
    // The senders are only collected here; ending a session erases from the list that this loop
    // walks.
    std::vector<std::string> gone;
    for (Session& session : sessions) {
        if (peersOf(session, census) > 0) {
            // Forgets the earlier gap, so a client that drops out again gets the whole grace once
            // more.
            session.peerlessSince.reset();
            session.peerSeen = true;
            continue;
        }
        // The grace runs from the check that first finds the client missing, not from the moment
        // it hung up.
        if (!session.peerlessSince) session.peerlessSince = now;
        if (now - *session.peerlessSince >= grace)
            gone.push_back(session.senderID);
        else
            next = std::min(next, *session.peerlessSince + grace);
    }
    return gone;
}

// The session that has waited longest for a client that never came, among those past the age.
struct NeverConnected {
    std::string senderID;
    std::int32_t clientType = kProductClientType;
    // Monotonic nanoseconds, taken from the session's peerlessSince.
    std::int64_t connectedAt = 0;
};

// oldest is both input and output, so calling this for one list after the other yields the oldest
// of both. On equal times the session found first stays.
template <typename Session>
void findOldestNeverConnected(const std::vector<Session>& sessions, std::int32_t clientType, std::int64_t bornBefore,
                              std::optional<NeverConnected>& oldest) {
    for (const Session& session : sessions) {
        if (session.peerSeen) continue;
        const std::int64_t connectedAt = *session.peerlessSince;  // never reset before a peer is seen
        // Younger sessions are passed over, since their clients may still be on the way. With an
        // age limit of 2 s and a time of 10 s, bornBefore is 8 s and a connect at 9 s is spared.
        if (connectedAt > bornBefore) continue;
        if (!oldest || connectedAt < oldest->connectedAt)
            oldest = NeverConnected{session.senderID, clientType, connectedAt};
    }
}

std::string clientLabel(std::int32_t clientType) {
    return clientType == kRuntimeClientType ? "Runtime client" : "Client";
}

// Removes at most one session and does nothing when the sender is not in the list.
template <typename Session>
void eraseFirst(std::vector<Session>& sessions, const std::string& senderID) {
    auto it = std::find_if(sessions.begin(), sessions.end(),
                           [&](const Session& session) { return session.senderID == senderID; });
    if (it != sessions.end()) sessions.erase(it);
}

}  // namespace

// engine_ is initialised first, and the connector takes its client service from that member
// because the parameter has been moved from. The connector is not opened yet; openConnector does
// that.
HollinSideMiddleware::HollinSideMiddleware(HollinEngineLinks engine, BrannorRuntime::IRuntimeService& runtimeService,
                                           ILauncher& launcher, ITimestampProvider& timestamps,
                                           IMonotonicClock& clock, HollinSideProxyFactories factories)
    : engine_(std::move(engine)),
      runtimeService_(runtimeService),
      launcher_(launcher),
      timestamps_(timestamps),
      clock_(clock),
      lifeToken_(std::make_shared<bool>(true)),
      connector_(std::make_unique<ClientConnector>(*this, engine_.clientService, runtimeService)),
      factories_(std::move(factories)) {
    // A failure here leaves guiProxy_ empty, which is why its users test it first.
    createGuiProxy();
}

HollinSideMiddleware::~HollinSideMiddleware() {
    {
        // Hundreds of sessions would otherwise take a pause of their own each, also later at the
        // engine's end for the proxies that its handles still hold.
        SharedClosePause pause;
        // Closes explicitly, since the engine's handles share the proxies and clearing the lists
        // alone might not destroy them. It has to happen while the shared pause is in scope.
        for (const ProductSession& session : productSessions_) session.proxy->closeEndpoint();
        for (const RuntimeSession& session : runtimeSessions_) session.proxy->closeEndpoint();
        factories_ = {};
        connector_.reset();
        guiProxy_.reset();
        runtimeSessions_.clear();
        productSessions_.clear();
    }
    // Sessions ended shortly before are still in their close pause on the closer thread.
    finishWaitingCloses();
}

void HollinSideMiddleware::openConnector() { connector_->open(); }

// The new proxy is stored only after it has opened, so a failure leaves guiProxy_ as it was.
ErrorCode HollinSideMiddleware::createGuiProxy() {
    std::shared_ptr<IHollinSideGuiClientIPCProxy> proxy =
        factories_.gui ? factories_.gui(*this, engine_.guiClientService, launcher_, timestamps_) : nullptr;
    if (!proxy) return makeVelkCode(VelkIpcFailure);
    if (ErrorCode result = proxy->open(); result.failed()) return result;
    guiProxy_ = std::move(proxy);
    guiLastSeen_ = 0;
    return {};
}

// The engine gets a delegator that shares ownership of the proxy. A failure leaves guiClient
// untouched.
ErrorCode HollinSideMiddleware::getGuiClient(std::shared_ptr<IGuiClient>& guiClient) {
    if (!guiProxy_) return makeVelkCode(VelkIpcFailure);
    guiClient = std::make_shared<HollinSideGuiClientIPCProxyDelegator>(guiProxy_);
    return {};
}

// The session is listed only after its endpoint has opened, so a failure leaves neither a session
// nor a cleared exit deadline behind.
ErrorCode HollinSideMiddleware::connectClient(const ClientConnectionData& data, ClientInfo& info) {
    std::shared_ptr<IHollinSideClientIPCProxy> proxy =
        factories_.product ? factories_.product(engine_.clientService, data) : nullptr;
    if (!proxy) return makeVelkCode(VelkIpcFailure);
    if (ErrorCode result = proxy->open(); result.failed()) return result;
    // Has to come before the next statement, which moves proxy into the session.
    info.clientStub = std::make_shared<HollinSideClientIPCProxyDelegator>(proxy);
    productSessions_.push_back(makeSession<ProductSession>(std::move(proxy), data, clock_.nowNanoseconds()));
    copyClientIdentity(data, info);
    onPeerConnected();
    return {};
}

ErrorCode HollinSideMiddleware::connectClient(const ClientConnectionData& data,
                                              BrannorRuntime::RuntimeClientSession& session) {
    std::shared_ptr<IRuntimeServiceSideClientIPCProxy> proxy =
        factories_.runtime ? factories_.runtime(runtimeService_, data) : nullptr;
    if (!proxy) return makeVelkCode(VelkIpcFailure);
    if (ErrorCode result = proxy->open(); result.failed()) return result;
    session.client = std::make_shared<RuntimeServiceSideClientIPCProxyDelegator>(proxy);
    runtimeSessions_.push_back(makeSession<RuntimeSession>(std::move(proxy), data, clock_.nowNanoseconds()));
    copyClientIdentity(data, session);
    onPeerConnected();
    return {};
}

// With several matching sessions the last one in the list names the process to end. Removal waits
// until after the loop, because it erases from the list being walked.
void HollinSideMiddleware::replacePreviousSession(const ClientConnectionData& data) {
    if (data.allowMultipleInstances) return;
    std::optional<std::string> previous;
    for (const ProductSession& session : productSessions_) {
        if (session.clientAppID != data.clientAppID) continue;
        spdlog::warn("Replacing previous session data for client {} [{}]", textForLog(session.clientAppID),
                     textForLog(session.senderID));
        previous = session.senderID;
    }
    if (previous) removeSessionsOfProcess(*previous);
}

// A session address equals its senderID, so an old session of this sender holds the very address
// that the new one is about to bind.
void HollinSideMiddleware::closeSessionsOfSender(const std::string& senderID) {
    auto sameSender = [&](const auto& session) { return session.senderID == senderID; };
    if (std::any_of(productSessions_.begin(), productSessions_.end(), sameSender)) {
        spdlog::warn("Closing the previous session of {} before binding it anew", textForLog(senderID));
        endSession(senderID, kProductClientType);
    }
    if (std::any_of(runtimeSessions_.begin(), runtimeSessions_.end(), sameSender)) {
        spdlog::warn("Closing the previous session of {} before binding it anew", textForLog(senderID));
        endSession(senderID, kRuntimeClientType);
    }
}

bool HollinSideMiddleware::hasRoomForSession() const {
    // Sockets in their close pause still take their places in nanomsg's table.
    return sessionCount() + socketsWaitingForClose() < maxClientSessions();
}

// Tries the cheapest step first: a free place, then sessions whose grace has run out, then those
// that never had their client. Sessions whose client has been seen are not given up for room
// alone.
bool HollinSideMiddleware::makeRoomForSession() {
    if (hasRoomForSession()) return true;
    reclaimPeerlessSessions();
    // Still full: the sessions whose client never connected go first, without waiting for the
    // grace. A real client connects within milliseconds of its connect answer; a connect nobody
    // follows up never does.
    constexpr std::int64_t age = kNeverConnectedSessionMilliseconds * kNanosecondsPerMillisecond;
    const std::int64_t bornBefore = clock_.nowNanoseconds() - age;
    bool ended = false;
    // Each round ends the oldest candidate and tests again. The loop stops at the first free place
    // or when no candidate is left.
    while (!hasRoomForSession()) {
        std::optional<NeverConnected> oldest;
        findOldestNeverConnected(productSessions_, kProductClientType, bornBefore, oldest);
        findOldestNeverConnected(runtimeSessions_, kRuntimeClientType, bornBefore, oldest);
        if (!oldest) break;
        spdlog::info("{} {} has had no connection to its session since its connect, ending its session to make room",
                     clientLabel(oldest->clientType), textForLog(oldest->senderID));
        endSession(oldest->senderID, oldest->clientType);
        ended = true;
    }
    if (ended) armIdleExit();
    return hasRoomForSession();
}

// Tells the owner of the client before the session leaves the list. It does not arm the idle exit;
// callers do so after their last removal, or leave it when a new connect follows.
void HollinSideMiddleware::endSession(const std::string& senderID, std::int32_t clientType) {
    if (clientType == kProductClientType)
        engine_.clientService.disconnect(senderID);
    else
        runtimeService_.disconnect(senderID);
    removeSession(senderID, clientType);
}

// One process can hold several sessions of both kinds, and they end together. An unknown sender or
// a negative process ID ends nothing, as there is no process to match.
void HollinSideMiddleware::removeSessionsOfProcess(const std::string& senderID) {
    auto first = std::find_if(productSessions_.begin(), productSessions_.end(),
                              [&](const ProductSession& session) { return session.senderID == senderID; });
    if (first == productSessions_.end() || first->processID < 0) return;
    const std::int32_t processID = first->processID;

    // Copies of the IDs are needed because endSession erases from the list, which would invalidate
    // iterators and references into it.
    std::vector<std::string> products;
    for (const ProductSession& session : productSessions_)
        if (session.processID == processID) products.push_back(session.senderID);
    for (const std::string& id : products) endSession(id, kProductClientType);

    std::vector<std::string> runtimes;
    for (const RuntimeSession& session : runtimeSessions_)
        if (session.processID == processID) runtimes.push_back(session.senderID);
    for (const std::string& id : runtimes) endSession(id, kRuntimeClientType);
}

// Uses removeSession instead of endSession, since ClientConnector::onDisconnect has already told
// the engine or runtime service.
void HollinSideMiddleware::disconnectClient(const DisconnectRequest& request) {
    removeSession(request.senderID, request.clientType);
    armIdleExit();
}

void HollinSideMiddleware::removeSession(const std::string& senderID, std::int32_t clientType) {
    if (clientType == kProductClientType)
        eraseFirst(productSessions_, senderID);
    else if (clientType == kRuntimeClientType)
        eraseFirst(runtimeSessions_, senderID);
}

// Looks at product sessions only; any other sender is answered with version 0.1.
ProtocolVersion HollinSideMiddleware::protocolVersionFor(const std::string& senderID) const {
    for (const ProductSession& session : productSessions_)
        if (session.senderID == senderID) return session.protocolVersion;
    return ProtocolVersion{0, 1};
}

bool HollinSideMiddleware::isPeerConnected() const {
    return !productSessions_.empty() || !runtimeSessions_.empty() ||
           std::as_const(engine_.hollin).getRuntimeState().isGuiConnected;
}

// Acts only while a deadline is running, so it can move an exit later but can't start the
// countdown.
void HollinSideMiddleware::postponeExitWhenNobodyConnected() {
    // A client about to connect gets the whole delay again; cleared, the deadline would never come
    // back when that client does not connect after all.
    if (exitDeadline_ && !isPeerConnected()) armIdleExit();
}

// An unknown sender changes no session, yet its ping still postpones the exit. Runtime sessions
// keep their lastSeen, as the silence test does not look at them.
void HollinSideMiddleware::markClientAlive(const std::string& sender) {
    const std::int64_t now = clock_.nowNanoseconds();
    for (ProductSession& session : productSessions_)
        if (session.senderID == sender) session.lastSeen = now;
    postponeExitWhenNobodyConnected();
}

void HollinSideMiddleware::markGuiAlive() {
    guiLastSeen_ = clock_.nowNanoseconds();
    postponeExitWhenNobodyConnected();
}

void HollinSideMiddleware::onPeerConnected() {
    exitDeadline_.reset();
    // From now on an idle exit is possible; until the first peer, isExitDue answers false unless
    // exitNow was called.
    noPeerYet_ = false;
}

void HollinSideMiddleware::onGuiConnected() {
    onPeerConnected();
    // Seen from its connect, like a product client: an app that connects without pinging first
    // is not taken for gone at the next test.
    guiLastSeen_ = clock_.nowNanoseconds();
}

// Collects first and ends afterwards, because endSession changes the list. The idle exit is armed
// once, after the last removal.
void HollinSideMiddleware::dropGoneRuntimeSessions() {
    std::vector<std::string> gone;
    for (const RuntimeSession& session : runtimeSessions_)
        if (session.proxy->isGone()) gone.push_back(session.senderID);
    for (const std::string& senderID : gone) {
        spdlog::info("Runtime client {} has gone, ending its session", textForLog(senderID));
        endSession(senderID, kRuntimeClientType);
    }
    if (!gone.empty()) armIdleExit();
}

void HollinSideMiddleware::reclaimPeerlessSessions() {
    const std::int64_t now = clock_.nowNanoseconds();
    // Set to the regular interval first; peerlessSessions can then only bring it forward. If one
    // session's grace ends in 3 s and the interval is longer, the next check is in 3 s.
    nextPeerCheck_ = now + kSessionPeerCheckSeconds * kNanosecondsPerSecond;
    // One census serves both lists, so the process's descriptors are walked once per check.
    const SocketPeerCensus census = SocketPeerCensus::take();
    const std::vector<std::string> products = peerlessSessions(productSessions_, census, now, nextPeerCheck_);
    const std::vector<std::string> runtimes = peerlessSessions(runtimeSessions_, census, now, nextPeerCheck_);
    auto endPeerless = [this](const std::string& senderID, std::int32_t clientType) {
        spdlog::info("{} {} has had no connection to its session for {}s, ending its session", clientLabel(clientType),
                     textForLog(senderID), kPeerlessSessionGraceSeconds);
        endSession(senderID, clientType);
    };
    // Ending starts only after both lists have been examined, since it calls out to the engine and
    // changes them.
    for (const std::string& senderID : products) endPeerless(senderID, kProductClientType);
    for (const std::string& senderID : runtimes) endPeerless(senderID, kRuntimeClientType);
    if (!products.empty() || !runtimes.empty()) armIdleExit();
}

// A negative descriptor means that the endpoint has no send to wait for, so the loop is not woken
// for it.
void HollinSideMiddleware::appendSendDescriptors(std::vector<int>& fds) const {
    auto appendHeld = [&fds](const IHoldsUnsentMessages& endpoint) {
        if (const int fd = endpoint.heldSendDescriptor(); fd >= 0) fds.push_back(fd);
    };
    if (guiProxy_) appendHeld(*guiProxy_);
    for (const ProductSession& session : productSessions_) appendHeld(*session.proxy);
    for (const RuntimeSession& session : runtimeSessions_) appendHeld(*session.proxy);
}

void HollinSideMiddleware::flushHeldMessages() {
    // Copies of the proxies, as for the receives.
    if (const std::shared_ptr<IHollinSideGuiClientIPCProxy> gui = guiProxy_) gui->flush();
    for (const auto& proxy : proxiesOf(productSessions_)) proxy->flush();
    for (const auto& proxy : proxiesOf(runtimeSessions_)) proxy->flush();
}

// -1 stands for no proxy at all, which differs from a proxy with 0 peers.
int HollinSideMiddleware::desktopAppPeers() const { return guiProxy_ ? guiProxy_->connectedPeers() : -1; }

// Gives the proxy's own count without the census that peersOf applies, so it can be higher than
// what the peer check sees. -1 means that there is no such session.
int HollinSideMiddleware::sessionPeers(const std::string& senderID) const {
    for (const ProductSession& session : productSessions_)
        if (session.senderID == senderID) return session.proxy->connectedPeers();
    for (const RuntimeSession& session : runtimeSessions_)
        if (session.senderID == senderID) return session.proxy->connectedPeers();
    return -1;
}

// Values are added unfiltered, so the list can contain -1, for example when the connector could
// not be opened.
void HollinSideMiddleware::appendReceiveDescriptors(std::vector<int>& fds) const {
    fds.push_back(connector_->receiveDescriptor());
    if (guiProxy_) fds.push_back(guiProxy_->receiveDescriptor());
    for (const ProductSession& session : productSessions_) fds.push_back(session.proxy->receiveDescriptor());
    for (const RuntimeSession& session : runtimeSessions_) fds.push_back(session.proxy->receiveDescriptor());
}

// Held messages go out and dead sessions end before anything new is received, so a connect in this
// pass finds their places given up.
ErrorCode HollinSideMiddleware::pumpMessages() {
    flushHeldMessages();
    dropGoneRuntimeSessions();
    if (sessionCount() > 0 && clock_.nowNanoseconds() >= nextPeerCheck_) reclaimPeerlessSessions();
    ErrorCode result;
    // Remembers the latest failure and lets the pass go on, so one broken endpoint does not keep
    // the others from being served. A later success does not clear it.
    auto keep = [&result](ErrorCode outcome) {
        if (outcome.failed()) result = std::move(outcome);
    };
    // Copies of the proxies: a callback may change the lists while they are walked.
    const std::shared_ptr<IHollinSideGuiClientIPCProxy> gui = guiProxy_;
    if (gui) keep(gui->receive());
    // The connector comes before the session lists are copied, so a session created by a connect
    // is already received from in the same pass.
    keep(connector_->receive());
    for (const auto& proxy : proxiesOf(productSessions_)) keep(proxy->receive());
    // The desktop app gets a second turn between the two session lists, so it does not have to
    // wait for all of them.
    if (gui) keep(gui->receive());
    for (const auto& proxy : proxiesOf(runtimeSessions_)) keep(proxy->receive());
    if (gui) gui->maintainLink(clock_.nowNanoseconds());
    return result;
}

void HollinSideMiddleware::testClientResponsiveness(int timeoutMinutes) {
    // A time-out below one minute would drop everybody at once, or skip every test as a sleep.
    if (timeoutMinutes <= 0) return;
    const std::int64_t now = clock_.nowNanoseconds();
    const std::int64_t timeout = static_cast<std::int64_t>(timeoutMinutes) * 60;
    // The time since the previous test, not since a client was heard.
    const std::int64_t gap = wholeSecondsBetween(previousTestTime_, now);

    // Clients are judged only when tests ran close enough together. With a time-out of 10 minutes,
    // a gap of 30 s is judged; a gap of 3600 s means that the service itself stood still, and its
    // clients' silence proves nothing.
    if (gap < timeout) {
        // Gathers the senders first, because endSession erases from productSessions_.
        std::vector<std::string> silent;
        for (const ProductSession& session : productSessions_)
            if (wholeSecondsBetween(session.lastSeen, clock_.nowNanoseconds()) >= timeout)
                silent.push_back(session.senderID);
        for (const std::string& senderID : silent) {
            spdlog::info("Client {} not responding, so forcing disconnect", textForLog(senderID));
            endSession(senderID, kProductClientType);
            armIdleExit();
        }
        if (std::as_const(engine_.hollin).getRuntimeState().isGuiConnected &&
            wholeSecondsBetween(guiLastSeen_, clock_.nowNanoseconds()) >= timeout) {
            spdlog::info("GUI Client not responding, so forcing disconnect");
            // Through the proxy, so its socket also stops taking the app for connected.
            if (guiProxy_) {
                guiProxy_->markPeerGone();
            } else {
                engine_.guiClientService.guiDisconnected();
            }
            armIdleExit();
        }
    } else if (previousTestTime_ != 0) {
        spdlog::info("Hollin woken up - skipping client responsiveness test");
        // Everyone starts afresh after a sleep; otherwise the next test, with its short gap, would
        // drop all clients for time spent asleep.
        for (ProductSession& session : productSessions_) session.lastSeen = now;
        guiLastSeen_ = now;
    }
    previousTestTime_ = now;
}

// Reports each coming event as a span from now, so that the loop can sleep until the earliest. An
// overdue event gives zero or a negative span.
void HollinSideMiddleware::noteNextChecks(LoopDeadlines& deadlines, int timeoutMinutes) const {
    const std::int64_t now = clock_.nowNanoseconds();
    if (sessionCount() > 0) deadlines.passIn(nextPeerCheck_ - now);
    if (guiProxy_) {
        deadlines.heldUntil(guiProxy_->heldExpiry());
        if (const std::optional<std::int64_t> look = guiProxy_->nextLinkCheck()) deadlines.passIn(*look - now);
    }
    for (const ProductSession& session : productSessions_) deadlines.heldUntil(session.proxy->heldExpiry());
    for (const RuntimeSession& session : runtimeSessions_) deadlines.heldUntil(session.proxy->heldExpiry());
    // A runtime client taken for gone by a failed send ends at the next pass.
    for (const RuntimeSession& session : runtimeSessions_)
        if (session.proxy->isGone()) deadlines.passIn(0);
    if (timeoutMinutes > 0) {
        const std::int64_t timeout = static_cast<std::int64_t>(timeoutMinutes) * 60 * kNanosecondsPerSecond;
        // A client last seen 4 minutes ago under a time-out of 10 minutes gives a span of 6
        // minutes.
        for (const ProductSession& session : productSessions_) deadlines.passIn(session.lastSeen + timeout - now);
        if (std::as_const(engine_.hollin).getRuntimeState().isGuiConnected)
            deadlines.passIn(guiLastSeen_ + timeout - now);
    }
    // Due once the provider's second is past the deadline.
    if (!noPeerYet_ && exitDeadline_) deadlines.exitIn(*exitDeadline_ + 1 - timestamps_.now());
}

// Each call while nobody is connected sets the deadline anew, so a repeated call prolongs the
// stay. With a peer connected it leaves any deadline alone.
void HollinSideMiddleware::armIdleExit() {
    if (isPeerConnected()) return;
    // Ten seconds apply when the engine supplied no delay function.
    const std::int32_t delay = engine_.exitDelaySeconds ? engine_.exitDelaySeconds() : 10;
    spdlog::info("No clients or GUI connected - will exit in {}s", delay);
    exitDeadline_ = timestamps_.now() + delay;
}

void HollinSideMiddleware::exitNow() {
    // One second in the past, because isExitDue needs the time to be strictly later: at 100 the
    // deadline is 99 and the exit is due at once.
    exitDeadline_ = timestamps_.now() - 1;
    // A finished shutdown for installation must end the service even when nobody ever connected.
    noPeerYet_ = false;
}

bool HollinSideMiddleware::isExitDue() const {
    if (noPeerYet_ || !exitDeadline_) return false;
    // The deadline's own second does not count yet: with a deadline of 110 the exit is due from
    // 111, which matches the added 1 in noteNextChecks.
    return timestamps_.now() > *exitDeadline_;
}

std::unique_ptr<HollinSideMiddleware> makeHollinSideMiddleware(HollinEngineLinks engine,
                                                               BrannorRuntime::IRuntimeService& runtimeService,
                                                               ILauncher& launcher, ITimestampProvider& timestamps,
                                                               IMonotonicClock& clock) {
    // One loop serves every client: a session that ends must not hold it for its close pause.
    closeSocketsInBackground();
    auto middleware = std::make_unique<HollinSideMiddleware>(std::move(engine), runtimeService, launcher, timestamps,
                                                             clock, realProxyFactories());
    // Opened only once the middleware is complete, since requests from the connector lead back
    // into it. A failed open is not reported here, and the middleware is returned all the same.
    middleware->openConnector();
    return middleware;
}

std::unique_ptr<HollinSideMiddleware> makeDummyHollinSideMiddleware(HollinEngineLinks engine,
                                                                    BrannorRuntime::IRuntimeService& runtimeService,
                                                                    ILauncher& launcher,
                                                                    ITimestampProvider& timestamps) {
    // The connector is left unopened, so its receive does nothing and its descriptor is -1.
    return std::make_unique<HollinSideMiddleware>(std::move(engine), runtimeService, launcher, timestamps,
                                                  bootTimeClock(), dummyProxyFactories());
}

}  // namespace Brannor::Velk
