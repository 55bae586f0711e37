#pragma once

#include "ipc/HollinUIState.h"
#include "ipc/IPCMessage.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Brannor::Velk {
class ISingleInstanceLocker;
}

namespace Brannor::Velk::Testing {

// The service as the desktop app meets it, on real sockets in the private runtime folder: holds the
// service's single-instance lock, binds "velk.gui.service" and "redirect", answers pings and
// "connect" as scripted, and records everything it receives. Runs on a thread of its own.
class ScriptedServicePeer {
public:
    struct Script {
        bool answerPings = true;
        bool answerConnect = true;
        HollinUIState connectState;
        // When set, every "ProtocolHandler" is answered with "protocolHandlerResponse" {"value": it}.
        std::optional<bool> protocolHandlerAnswer;
        bool holdServiceLock = true;
        bool bindRedirect = true;
    };

    explicit ScriptedServicePeer(Script script);
    ScriptedServicePeer() : ScriptedServicePeer(Script{}) {}
    ~ScriptedServicePeer();
    ScriptedServicePeer(const ScriptedServicePeer&) = delete;
    ScriptedServicePeer& operator=(const ScriptedServicePeer&) = delete;

    // Queues a message to the desktop app (sent from the peer's thread).
    void push(const std::string& messageType, const nlohmann::json& payload = nullptr);
    void pushState(const std::string& messageType, const HollinUIState& state);

    // Messages of the desktop-app socket and the hand-over socket, in arrival order.
    std::vector<IPCMessageData> received() const;
    std::vector<IPCMessageData> receivedOfType(const std::string& messageType) const;
    std::vector<std::string> handedOverUris() const;
    // Waits until at least count messages of the type have arrived.
    bool waitFor(const std::string& messageType, std::size_t count = 1,
                 std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    bool waitForHandOver(std::size_t count = 1, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    void clearReceived();

    // Stops answering pings (as a hung service would).
    void setAnswerPings(bool answer) { answerPings_.store(answer); }

private:
    void run();

    Script script_;
    std::atomic<bool> answerPings_;
    std::unique_ptr<ISingleInstanceLocker> serviceLock_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<IPCMessageData> outgoing_;
    std::vector<IPCMessageData> received_;
    std::vector<std::string> uris_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ready_{false};
    std::thread thread_;
};

// The JSON of a UI state as the service writes it.
nlohmann::json uiStateJson(const HollinUIState& state);

}  // namespace Brannor::Velk::Testing
