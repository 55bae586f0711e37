#pragma once

#include "client/connection/ClientReqRepSocket.h"
#include "client/connection/ClientSocket.h"
#include "client/connection/IClientSocketCallback.h"
#include "client/connection/SessionIoThread.h"
#include "client/keepalive/KeepAliveWorker.h"
#include "foundation/ErrorCode.h"
#include "foundation/process/ILauncher.h"
#include "ipc/PayloadRecords.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Brannor::Velk {

// How long a disconnect waits for requests that the session socket still holds.
inline constexpr std::chrono::milliseconds kHeldRequestsLeaveLimit{2000};

// The product side of the link to the service, shared by both client libraries: makes sure the
// service runs, pings it, connects, opens the session socket with its own thread and keeps the
// connection alive. Messages of the service that it does not handle itself go to the owner's
// callback, on the session's thread.
class ServiceLink final : public IClientSocketCallback {
public:
    using LauncherFactory = std::function<std::unique_ptr<ILauncher>()>;

    // owner may be null; launcherFactory defaults to the real launcher.
    ServiceLink(std::int32_t clientType, IClientSocketCallback* owner, LauncherFactory launcherFactory = {});
    ~ServiceLink();
    ServiceLink(const ServiceLink&) = delete;
    ServiceLink& operator=(const ServiceLink&) = delete;

    // Starts the service when needed, opens the request socket at senderID and pings.
    ErrorCode initialiseServiceConnection(const std::string& senderID);
    // Sends "connect" with the data completed; error 8 unless the service accepted the client.
    // Returns once the service has answered: the session socket connects in the background, and
    // what is sent on it before is held until it has.
    ErrorCode connect(ClientConnectionData data);
    // Gives held requests up to kHeldRequestsLeaveLimit to leave, ends the session's thread and
    // says "disconnect".
    ErrorCode disconnect(const std::string& senderID);
    ErrorCode showMinimumVersionWarning(const std::string& senderID);
    // The sends on the session socket: never wait (ClientSocket); success without a session socket.
    ErrorCode openDesktopApp();
    ErrorCode sendDownloadAtrionContent(const AtrionContentRequest& request);
    ErrorCode sendCheckUpdateAvailable(const VersionCheckRequest& request);

    std::int32_t getServerEnvironmentType() const { return environmentType_; }
    bool isConnected() const { return connected_; }
    bool isKeepAliveRunning() const { return keepAlive_ && !keepAlive_->stopped(); }
    const std::string& ownAddress() const { return ownAddress_; }

    void onMessage(const IPCMessageData& message) override;

private:
    // What the session socket receives. A "connectResponse" there is dropped: the connect answer
    // comes on the request socket, and one on the session socket would replace that socket from
    // inside its own receive.
    class SessionMessages final : public IClientSocketCallback {
    public:
        explicit SessionMessages(ServiceLink& link) : link_(link) {}
        void onMessage(const IPCMessageData& message) override;

    private:
        ServiceLink& link_;
    };

    ErrorCode ensureServiceRunning();
    ErrorCode pingService(std::chrono::milliseconds budget);
    void onConnectResponse(const IPCMessageData& message);
    bool isServiceRunning() const;
    // Wakes the session's thread when the socket held what was sent.
    ErrorCode afterSessionSend(ErrorCode sent);

    std::int32_t clientType_;
    IClientSocketCallback* owner_;
    LauncherFactory launcherFactory_;
    SessionMessages sessionMessages_{*this};
    // Destroyed in reverse order: the session's thread (joined), own address, keep-alive
    // (joined), session socket, request socket, launcher.
    std::unique_ptr<ILauncher> launcher_;
    std::unique_ptr<ClientReqRepSocket> requestSocket_;
    std::unique_ptr<ClientSocket> pairSocket_;
    std::unique_ptr<KeepAliveWorker> keepAlive_;
    std::unique_ptr<SessionIoThread> sessionIo_;
    std::atomic<bool> connected_{false};
    std::atomic<bool> pingAnswered_{false};
    std::string ownAddress_;
    std::atomic<std::int32_t> environmentType_{2};
};

}  // namespace Brannor::Velk
