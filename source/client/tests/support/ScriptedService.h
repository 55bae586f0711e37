#pragma once

#include "ipc/IIPCSocketMessageHandler.h"
#include "ipc/IPCSocket.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace Brannor::Velk::Testing {

// How the scripted service answers.
enum class ServiceScript {
    Normal,
    NeverAnswer,        // takes requests, never replies
    ForeignPingAnswer,  // "pingRsp" from an address other than the service's
    RefuseConnect,      // "connectResponse" with connectionSuccesful false
    DamagedConnect,     // "connectResponse" without its required keys
    MisaddressedConnect, // "connectResponse" for another destination
    RepeatedResults,     // every content answer twice, and one for a number nobody asked for
    SilentResults,       // content and version requests are never answered
    ControlTexts,        // version results whose texts hold a newline and terminal escapes
    LateSession,         // binds a client's session socket only 2.5 s after it answered the connect
    ReversedResults      // holds content answers until requests pause for 200 ms, then answers the
                         // held ones newest first, recording "answer <requestID>" for each
};

ServiceScript serviceScriptFromName(const std::string& name);

// A stand-in of the service's client endpoints on real sockets: the REP socket "velk.service"
// answering ping, connect, disconnect and showMinimumVersionWarning as the service does, and one
// bound PAIR socket per connected client. Records what it receives as lines
// "ping <sender>", "connect <senderID> <clientAppID> <type> <pid> <multi>", "disconnect <senderID> <type>",
// "minimumVersionWarning <senderID>", "openQOR <sender>", "content <senderID> <requestID>",
// "versionCheck <senderID> <requestID>", also appended to a file when one is given.
class ScriptedService final : public IIPCSocketMessageHandler {
public:
    explicit ScriptedService(ServiceScript script, std::string recordFile = {}, int environmentType = 1);
    ~ScriptedService() override;

    ErrorCode open();
    // One pass over every socket.
    void pump();
    ErrorCode handleMessage(const IPCMessageData& message) override;

    std::vector<std::string> events() const;
    std::size_t sessionCount() const { return sessionCount_; }
    bool everConnected() const { return everConnected_; }
    // Sends a message on the session socket of a client (pumping thread only).
    ErrorCode sendToClient(const std::string& senderID, const std::string& type, const nlohmann::json& payload);
    // The same from any thread: sent by the next pump.
    void queueToClient(const std::string& senderID, const std::string& type, const nlohmann::json& payload);

    // Adds a line to the record.
    void record(const std::string& line);

private:
    class Session;
    ErrorCode reply(const IPCMessageData& request, const std::string& type, const nlohmann::json& payload);
    ErrorCode onConnect(const IPCMessageData& message);

    ServiceScript script_;
    std::string recordFile_;
    int environmentType_;
    IPCSocket endpoint_;
    std::map<std::string, std::unique_ptr<Session>> sessions_;
    std::atomic<std::size_t> sessionCount_{0};
    std::atomic<bool> everConnected_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    std::vector<std::tuple<std::string, std::string, nlohmann::json>> outgoing_;
};

}  // namespace Brannor::Velk::Testing
