/*
 * Gives the IPC tests recording fakes for the service's surroundings and a harness that runs the
 * middleware against real sockets. The fakes note their calls in lists and counters and keep just
 * enough state for the middleware to act on. A test's message goes from a ScriptedPeer's socket to
 * the middleware, which handles it when the test calls pass() or pumps it directly, and the
 * outcome shows in a fake's records or in a reply queued at the peer. A peer reads its socket only
 * inside next(), so sending, pumping and taking the reply have to follow in that order.
 */
#include "ServiceTestSupport.h"

#include "foundation/IPlatformSupport.h"
#include "ipc/IPCAddress.h"

namespace Brannor::Velk::Testing {

ErrorCode FakeEngine::connect(const ClientInfo& info) {
    // Only the client map keeps the handle, as in the engine: a disconnect drops it.
    ClientInfo record = info;
    record.clientStub.reset();
    connects.push_back(record);
    // Looks at info, since the handle in record is gone by now.
    if (info.clientStub) ++connectsWithHandle;
    // A reconnect under the same sender ID overwrites the entry here, while connects grows by one
    // for each call.
    state.clients[info.senderID] = info;
    state.hasProductClients = true;
    return {};
}

ErrorCode FakeEngine::disconnect(const std::string& senderID) {
    disconnects.push_back(senderID);
    state.clients.erase(senderID);
    // Derived from what is left: with two clients, the first disconnect leaves this true and the
    // second makes it false. An unknown sender ID erases nothing but is still recorded.
    state.hasProductClients = !state.clients.empty();
    return {};
}

ErrorCode FakeEngine::openDesktopApp() {
    ++openDesktopAppCalls;
    return {};
}

ErrorCode FakeEngine::showMinimumVersionWarning(const std::string& senderID) {
    minimumVersionWarnings.push_back(senderID);
    return {};
}

ErrorCode FakeEngine::setGuiClient(std::shared_ptr<IGuiClient> client, bool) {
    gui = std::move(client);
    return {};
}

ErrorCode FakeEngine::guiConnected() {
    ++guiConnectedCalls;
    state.isGuiConnected = true;
    // Answers within the call, after isGuiConnected is set, so whatever connectResponse reaches
    // already sees the desktop app as connected.
    if (gui) gui->connectResponse(uiState);
    return {};
}

ErrorCode FakeEngine::guiDisconnected() {
    ++guiDisconnectedCalls;
    state.isGuiConnected = false;
    return {};
}

ErrorCode FakeEngine::dismissWarning(std::int32_t kind) {
    dismissedWarnings.push_back(kind);
    return {};
}

ErrorCode FakeEngine::loginPressed() {
    ++loginPressedCalls;
    return {};
}

ErrorCode FakeEngine::logoutPressed(bool) {
    ++logoutPressedCalls;
    return {};
}

ErrorCode FakeEngine::retryPendingConsumes() {
    ++retryPendingConsumesCalls;
    return {};
}

ErrorCode FakeEngine::cancelShutdownForInstallation() {
    ++cancelShutdownCalls;
    return {};
}

ErrorCode FakeRuntimeService::connect(const BrannorRuntime::RuntimeClientSession& session) {
    sessions.push_back(session);
    return {};
}

ErrorCode FakeRuntimeService::disconnect(const std::string& senderID) {
    disconnects.push_back(senderID);
    // connect() appends without looking for an older entry, so a reconnect leaves one session here
    // only if the disconnect comes before the new connect.
    std::erase_if(sessions, [&](const auto& session) { return session.senderID == senderID; });
    return {};
}

ErrorCode FakeRuntimeService::downloadAtrionContent(const AtrionContentRequest& request) {
    contentRequests.push_back(request);
    return {};
}

ErrorCode FakeRuntimeService::checkUpdateAvailable(const VersionCheckRequest& request) {
    versionRequests.push_back(request);
    return {};
}

ErrorCode FakeLauncher::startDesktopApp(const DesktopAppLaunchOptions& options) {
    starts.push_back(options);
    // Runs after the start is recorded and before the result is returned, also when result is a
    // failure.
    if (onStart) onStart();
    return result;
}

ScriptedPeer::ScriptedPeer(std::string ownAddress, IPCEndpointType type, const std::string& peerAddress)
    : socket_(this, std::move(ownAddress), type, 0) {
    socket_.open();
    // Keeps a single receive() short, so that next() gets back to its deadline check.
    socket_.setReceiveTimeout(20);
    socket_.connect(peerAddress);
}

ErrorCode ScriptedPeer::send(const std::string& messageType, const nlohmann::json& payload,
                             const std::string& destinationID) {
    return socket_.send(messageType, destinationID, payload);
}

// Takes a queued message without touching the socket. Otherwise it receives at least once, even
// with a limit of zero, because the deadline is checked after receive(); pumpUntilReply() relies
// on that.
std::optional<IPCMessageData> ScriptedPeer::next(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (received_.empty()) {
        socket_.receive();
        if (std::chrono::steady_clock::now() >= deadline) break;
    }
    if (received_.empty()) return std::nullopt;
    IPCMessageData message = std::move(received_.front());
    received_.pop_front();
    return message;
}

ErrorCode ScriptedPeer::handleMessage(const IPCMessageData& message) {
    received_.push_back(message);
    return {};
}

ClientConnectionData clientData(const std::string& senderID, std::int32_t clientType, const std::string& clientAppID,
                                std::int32_t processID, bool allowMultipleInstances) {
    ClientConnectionData data;
    data.clientAppID = clientAppID;
    data.senderID = senderID;
    data.applicationName = "Test Product";
    data.applicationVersion = "1.2.3";
    data.allowMultipleInstances = allowMultipleInstances;
    data.processID = processID;
    data.clientType = clientType;
    return data;
}

// Uses the same protocol version with which connect() reads the reply.
nlohmann::json payloadOf(const ClientConnectionData& data) { return *toJson(data, ProtocolVersion{0, 1}); }

ServiceHarness::ServiceHarness()
    : middleware(makeHollinSideMiddleware(engine, runtime, launcher, timestamps, clock)) {
    std::shared_ptr<IGuiClient> gui;
    // The engine needs the middleware's proxy for the desktop app; without it guiConnected() would
    // have nobody to answer.
    middleware->getGuiClient(gui);
    engine.setGuiClient(gui, false);
}

ServiceHarness::~ServiceHarness() {
    // The engine's handle keeps the desktop app's proxy; it goes before the folder does.
    engine.gui.reset();
    // Done here and not left to the members' destruction, so the middleware goes while the
    // requesters are still connected. A test may have reset it already, which makes this a no-op.
    middleware.reset();
}

// Adds a new peer on each call, also for an address used before. The reference stays valid as the
// list grows, since the list holds pointers, and the peer stays connected until the harness ends.
ScriptedPeer& ServiceHarness::requester(const std::string& address) {
    requesters_.push_back(std::make_unique<ScriptedPeer>(address, IPCEndpointType::Req, serviceAddress()));
    return *requesters_.back();
}

std::optional<IPCMessageData> ServiceHarness::pumpUntilReply(ScriptedPeer& peer, int maxPasses) {
    for (int round = 0; round < maxPasses; ++round) {
        // Ten passes of at most 500 ms wait about five seconds in total, less when other sockets
        // end a wait early.
        pass(std::chrono::milliseconds(500));
        if (auto reply = peer.next(std::chrono::milliseconds(0))) return reply;
    }
    return std::nullopt;
}

ErrorCode ServiceHarness::pass(std::chrono::milliseconds limit) {
    std::vector<int> fds;
    middleware->appendReceiveDescriptors(fds);
    // nanomsg's send descriptor becomes readable when the socket can send, so both kinds can share
    // one wait for readability.
    middleware->appendSendDescriptors(fds);
    waitForReadable(fds, static_cast<int>(limit.count()));
    return middleware->pumpMessages();
}

bool ServiceHarness::passUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition comes before the deadline: one that holds already costs no pass, and one met
    // by the last pass still counts.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        pass(std::chrono::milliseconds(20));
    }
    return true;
}

std::optional<ConnectResponse> ServiceHarness::connect(const ClientConnectionData& data,
                                                       const std::string& requesterAddress) {
    ScriptedPeer& peer = requester(requesterAddress.empty() ? data.senderID : requesterAddress);
    peer.send("connect", payloadOf(data), serviceAddress());
    std::optional<IPCMessageData> reply = pumpUntilReply(peer);
    // Nothing means no reply or one of another type. A refusal is a reply too and comes back with
    // connectionSuccesful false.
    if (!reply || reply->messageType != "connectResponse") return std::nullopt;
    return fromJson<ConnectResponse>(reply->payload, ProtocolVersion{0, 1});
}

std::string runtimeFolder() {
    std::string folder;
    getPlatformSupport().getRuntimeFolder(folder);
    return folder;
}

}  // namespace Brannor::Velk::Testing
