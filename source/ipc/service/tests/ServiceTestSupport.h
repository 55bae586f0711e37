#pragma once

#include "LogCapture.h"
#include "TempEnvironment.h"
#include "foundation/ITimestampProvider.h"
#include "foundation/process/ILauncher.h"
#include "ipc/IPCSocket.h"
#include "ipc/PayloadRecords.h"
#include "ipc/PollDescriptors.h"
#include "ipc/service/HollinSideMiddleware.h"
#include "ipc/service/MonotonicClock.h"
#include "runtime/IRuntimeService.h"
#include "velkservice/IHollin.h"
#include "velkservice/IHollinClientService.h"
#include "velkservice/IHollinGuiClientService.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Brannor::Velk::Testing {

// The engine as the IPC host sees it, recording every call. Like the real engine it answers the
// desktop app's connect with connectResponse and keeps isGuiConnected.
class FakeEngine final : public IHollin, public IHollinClientService, public IHollinGuiClientService {
public:
    const ServiceSettings& getSettings() const override { std::terminate(); }
    const RuntimeState& getRuntimeState() const override { return state; }
    RuntimeState& getRuntimeState() override { return state; }
    void updateUiStateAndShow(const NotificationsState&) override {}
    bool retrieveAndValidateAccessToken() override { return false; }
    IHollinServiceProvider& getServiceProvider() override { std::terminate(); }

    ErrorCode connect(const ClientInfo& info) override;
    ErrorCode disconnect(const std::string& senderID) override;
    ErrorCode openDesktopApp() override;
    ErrorCode showMinimumVersionWarning(const std::string& senderID) override;
    std::int32_t getServerEnvironmentType() override { return environmentType; }

    ErrorCode setGuiClient(std::shared_ptr<IGuiClient> client, bool isDummy) override;
    ErrorCode guiConnected() override;
    ErrorCode guiDisconnected() override;
    ErrorCode dismissWarning(std::int32_t kind) override;
    ErrorCode loginPressed() override;
    ErrorCode logoutPressed(bool value) override;
    ErrorCode retryPendingConsumes() override;
    ErrorCode cancelShutdownForInstallation() override;

    std::int32_t getExitDelaySeconds() const { return exitDelaySeconds; }

    RuntimeState state;
    HollinUIState uiState;
    std::int32_t environmentType = 0;
    std::int32_t exitDelaySeconds = 10;
    std::shared_ptr<IGuiClient> gui;

    std::vector<ClientInfo> connects;  // without their handles
    int connectsWithHandle = 0;
    std::vector<std::string> disconnects;
    std::vector<std::string> minimumVersionWarnings;
    std::vector<std::int32_t> dismissedWarnings;
    int openDesktopAppCalls = 0;
    int guiConnectedCalls = 0;
    int guiDisconnectedCalls = 0;
    int loginPressedCalls = 0;
    int logoutPressedCalls = 0;
    int retryPendingConsumesCalls = 0;
    int cancelShutdownCalls = 0;
};

class FakeRuntimeService final : public BrannorRuntime::IRuntimeService {
public:
    ErrorCode connect(const BrannorRuntime::RuntimeClientSession& session) override;
    ErrorCode disconnect(const std::string& senderID) override;
    ErrorCode downloadAtrionContent(const AtrionContentRequest& request) override;
    ErrorCode checkUpdateAvailable(const VersionCheckRequest& request) override;

    std::vector<BrannorRuntime::RuntimeClientSession> sessions;
    std::vector<std::string> disconnects;
    std::vector<AtrionContentRequest> contentRequests;
    std::vector<VersionCheckRequest> versionRequests;
};

class FakeLauncher final : public ILauncher {
public:
    ErrorCode startService() override { return {}; }
    ErrorCode startDesktopApp(const DesktopAppLaunchOptions& options) override;
    ErrorCode openUrl(const std::string&) override { return {}; }
    bool isServiceRunning() override { return true; }

    ErrorCode result;
    std::function<void()> onStart;
    std::vector<DesktopAppLaunchOptions> starts;
};

// Whole seconds since 1970 that the test sets; with a step, every reading moves on by it.
class FakeTimestamps final : public ITimestampProvider {
public:
    std::int64_t now() const override { return value.fetch_add(step); }
    mutable std::atomic<std::int64_t> value{1'000'000};
    std::int64_t step = 0;
};

class FakeMonotonicClock final : public IMonotonicClock {
public:
    std::int64_t nowNanoseconds() const override { return value; }
    void advanceSeconds(std::int64_t seconds) { value += seconds * 1'000'000'000; }
    std::int64_t value = 5'000'000'000;
};

// The system clock at a set place in its second.
class FakeWallClock final : public IWallClock {
public:
    std::int64_t nowNanoseconds() const override { return value; }
    std::int64_t value = 1'700'000'000'000'000'000;
};

// A peer of the service on a real socket: a product's REQ or PAIR socket, the desktop app's or the
// update helper's PAIR socket. Received messages queue up until taken.
class ScriptedPeer final : public IIPCSocketMessageHandler {
public:
    // Opens a connecting socket with ownAddress as sender address and connects it to peerAddress.
    ScriptedPeer(std::string ownAddress, IPCEndpointType type, const std::string& peerAddress);

    ErrorCode send(const std::string& messageType, const nlohmann::json& payload = nullptr,
                   const std::string& destinationID = "");
    // The next message, waiting up to the limit.
    std::optional<IPCMessageData> next(std::chrono::milliseconds limit = std::chrono::milliseconds(2000));
    ErrorCode handleMessage(const IPCMessageData& message) override;
    const std::string& address() const { return socket_.address(); }

private:
    IPCSocket socket_;
    std::deque<IPCMessageData> received_;
};

// The connect data of a test client.
ClientConnectionData clientData(const std::string& senderID, std::int32_t clientType,
                                const std::string& clientAppID = "TestApp", std::int32_t processID = 4242,
                                bool allowMultipleInstances = true);
nlohmann::json payloadOf(const ClientConnectionData& data);

// The service's IPC host over real sockets in a private runtime folder, with fakes around it.
class ServiceHarness {
public:
    ServiceHarness();
    ~ServiceHarness();

    // Sends "connect" from a new REQ peer at data.senderID (or at requester when given) and pumps
    // until the reply arrives.
    std::optional<ConnectResponse> connect(const ClientConnectionData& data, const std::string& requester = "");
    // A REQ peer at the address, connected to "velk.service".
    ScriptedPeer& requester(const std::string& address);
    // Pumps until the peer has a message or the limit passes.
    std::optional<IPCMessageData> pumpUntilReply(ScriptedPeer& peer, int maxPasses = 10);
    // One pass as the service's loop runs it: waits until one of the host's sockets has a message
    // or a socket that holds messages can send (at most the limit), then pumps.
    ErrorCode pass(std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
    // Passes of at most 20 ms until the condition holds or the limit passes; whether it holds.
    bool passUntil(const std::function<bool()>& condition,
                   std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

    TempEnvironment env;
    LogCapture log;
    FakeEngine engine;
    FakeRuntimeService runtime;
    FakeLauncher launcher;
    FakeTimestamps timestamps;
    FakeMonotonicClock clock;
    std::unique_ptr<HollinSideMiddleware> middleware;

private:
    std::vector<std::unique_ptr<ScriptedPeer>> requesters_;
};

std::string runtimeFolder();

// One socket's part of a pass: waits until it has a message (at most the limit), then receives.
template <typename Socket>
ErrorCode receiveWhenReady(Socket& socket, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    waitForReadable({socket.receiveDescriptor()}, static_cast<int>(limit.count()));
    return socket.receive();
}

}  // namespace Brannor::Velk::Testing
