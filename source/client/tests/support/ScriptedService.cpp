/*
 * Plays the service's side of the IPC protocol by a script: one endpoint answers pings, connects
 * and disconnects, and each accepted client gets a PAIR socket of its own for content and version
 * requests. The script given at construction decides which answers are left out, delayed or
 * altered. The work is driven by pump, which has to be called again and again: it sends what was
 * queued, receives on the endpoint and then lets the sessions read. What happens is recorded as
 * text lines; a mutex guards these and the queue, so other threads can read events and queue
 * messages.
 */
#include "ScriptedService.h"

#include "ipc/IPCAddress.h"
#include "foundation/VelkErrorCategory.h"
#include "ipc/PayloadRecords.h"

#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace Brannor::Velk::Testing {

// A name that is not listed, a misspelt one too, gives the normal behaviour without any error.
ServiceScript serviceScriptFromName(const std::string& name) {
    if (name == "never-answer") return ServiceScript::NeverAnswer;
    if (name == "foreign-ping") return ServiceScript::ForeignPingAnswer;
    if (name == "refuse") return ServiceScript::RefuseConnect;
    if (name == "damaged") return ServiceScript::DamagedConnect;
    if (name == "misaddressed") return ServiceScript::MisaddressedConnect;
    if (name == "repeated-results") return ServiceScript::RepeatedResults;
    if (name == "silent-results") return ServiceScript::SilentResults;
    if (name == "control-texts") return ServiceScript::ControlTexts;
    if (name == "late-session") return ServiceScript::LateSession;
    if (name == "reversed-results") return ServiceScript::ReversedResults;
    return ServiceScript::Normal;
}

// The bound PAIR socket of one client; hands what it receives to the service's record.
class ScriptedService::Session final : public IIPCSocketMessageHandler {
public:
    using Clock = std::chrono::steady_clock;

    Session(ScriptedService& owner, const std::string& address)
        : owner_(owner), socket_(this, address, IPCEndpointType::PairBind, 0) {}
    // The receive timeout of 0 makes a read return at once, so a quiet client does not hold up the
    // others in the same pump. opened_ is set even when binding failed, so pump does not try
    // again.
    ErrorCode open() {
        ErrorCode result = socket_.open();
        socket_.setReceiveTimeout(0);
        socket_.setSendTimeout(1000);
        opened_ = true;
        return result;
    }
    // The socket is bound at the next pump after the moment.
    void openLater(Clock::time_point at) { openAt_ = at; }
    // Every message that has arrived, as the service reads them.
    void pump() {
        if (!opened_) {
            // openAt_ starts at the largest time point, so a session for which neither open nor
            // openLater was called stays unbound.
            if (Clock::now() < openAt_) return;
            (void)open();
        }
        // Reads until a receive brings nothing new. The start value only lets the first round in:
        // with handled_ 3, before is 4, then 3; a message makes handled_ 4, so another round runs
        // with before 4, and if nothing comes 4 equals 4 and the loop ends.
        for (std::size_t before = handled_ + 1; handled_ != before;) {
            before = handled_;
            (void)socket_.receive();
        }
        // Held answers wait until 200 ms have passed without any message from this client, so that
        // requests sent close together are all in before the first answer leaves.
        if (!heldAnswers_.empty() && Clock::now() - lastRequest_ > std::chrono::milliseconds(200)) {
            // Backwards, so requests 1, 2 and 3 are answered as 3, 2, 1.
            for (auto it = heldAnswers_.rbegin(); it != heldAnswers_.rend(); ++it) {
                owner_.record("answer " + std::to_string(it->requestID));
                send("downloadAtrionContentResponse", *toJson(*it, kCurrentProtocolVersion));
            }
            heldAnswers_.clear();
        }
    }
    ErrorCode send(const std::string& type, const nlohmann::json& payload) {
        return socket_.send(type, socket_.address(), payload);
    }
    ErrorCode handleMessage(const IPCMessageData& message) override {
        // Counted first and for every type, because pump takes an unchanged count as the sign that
        // nothing arrived.
        ++handled_;
        lastRequest_ = Clock::now();
        if (message.messageType == "openQOR") {
            owner_.record("openQOR " + message.IPCSocketAddress);
        } else if (message.messageType == "downloadAtrionContent") {
            // A payload that cannot be read gives an empty result: it is recorded as "?" and gets
            // no answer.
            auto request = fromJson<AtrionContentRequest>(message.payload, kCurrentProtocolVersion);
            owner_.record("content " + (request ? request->senderID + " " + std::to_string(request->requestID) + " " +
                                                      request->applicationName + " " + request->value
                                                : "?"));
            if (request) answerContent(*request);
        } else if (message.messageType == "checkUpdateAvailable") {
            auto request = fromJson<VersionCheckRequest>(message.payload, kCurrentProtocolVersion);
            owner_.record("versionCheck " + (request ? request->senderID + " " + std::to_string(request->requestID) + " " +
                                                           request->platform + " " + request->version
                                                     : "?"));
            if (request) answerVersionCheck(*request);
        } else {
            owner_.record("session " + message.messageType);
        }
        return {};
    }

private:
    void answerContent(const AtrionContentRequest& request) {
        if (owner_.script_ == ServiceScript::SilentResults) return;
        // The path is made from the request's number, so a test can tell which answer reached
        // which request: 7 gives "/content/7.json".
        const AtrionContentDownloadResult result{request.requestID, true,
                                                 "/content/" + std::to_string(request.requestID) + ".json"};
        if (owner_.script_ == ServiceScript::ReversedResults) {
            heldAnswers_.push_back(result);
            return;
        }
        send("downloadAtrionContentResponse", *toJson(result, kCurrentProtocolVersion));
        // The same answer a second time, then one with the fixed number 9999, whatever was asked.
        if (owner_.script_ == ServiceScript::RepeatedResults) {
            send("downloadAtrionContentResponse", *toJson(result, kCurrentProtocolVersion));
            send("downloadAtrionContentResponse",
                 *toJson(AtrionContentDownloadResult{9999, true, "/nobody"}, kCurrentProtocolVersion));
        }
    }
    void answerVersionCheck(const VersionCheckRequest& request) {
        if (owner_.script_ == ServiceScript::SilentResults) return;
        VersionCheckResult result{request.requestID, "1.2.4", "maintenance-data", "2.0.0", "major-data"};
        // Puts a line break, terminal colour codes, a carriage return and a tab into the texts, so
        // a test can see what the client makes of control characters, for instance in its log.
        if (owner_.script_ == ServiceScript::ControlTexts) {
            result.maintenanceVersion = "1.2.4\n[error] FORGED LINE";
            result.maintenanceVersionData = "\x1b[31mred\x1b[0m";
            result.majorVersion = "2.0.0\r\tend";
        }
        send("checkUpdateAvailableResponse", *toJson(result, kCurrentProtocolVersion));
    }

    ScriptedService& owner_;
    IPCSocket socket_;
    bool opened_ = false;
    Clock::time_point openAt_ = Clock::time_point::max();
    std::size_t handled_ = 0;
    Clock::time_point lastRequest_;
    std::vector<AtrionContentDownloadResult> heldAnswers_;
};

ScriptedService::ScriptedService(ServiceScript script, std::string recordFile, int environmentType)
    : script_(script),
      recordFile_(std::move(recordFile)),
      environmentType_(environmentType),
      endpoint_(this, serviceAddress(), IPCEndpointType::Rep, 0) {}

ScriptedService::~ScriptedService() = default;

ErrorCode ScriptedService::open() {
    ErrorCode result = endpoint_.open();
    // The endpoint blocks a pump for about 10 ms at most when no request comes, which also keeps a
    // loop around pump from spinning.
    if (!result.failed()) endpoint_.setReceiveTimeout(10);
    return result;
}

void ScriptedService::pump() {
    std::vector<std::tuple<std::string, std::string, nlohmann::json>> outgoing;
    {
        std::lock_guard lock(mutex_);
        // The queue is emptied under the lock and sent after it, since a send can take up to a
        // second and would hold up queueToClient. The mutex also has to be free for the receive
        // below, whose handler calls record.
        outgoing.swap(outgoing_);
    }
    for (const auto& [sender, type, payload] : outgoing) (void)sendToClient(sender, type, payload);
    (void)endpoint_.receive();
    // Sessions are added and removed by the endpoint's handler, which has finished by now, so the
    // map does not change during this loop.
    for (auto& [address, session] : sessions_) session->pump();
}

void ScriptedService::record(const std::string& line) {
    {
        std::lock_guard lock(mutex_);
        events_.push_back(line);
    }
    if (recordFile_.empty()) return;
    // Opened anew for each line and in append mode, so the file can be read, moved or removed
    // between lines. A file that cannot be opened is passed over; the line is still in events_.
    const int fd = ::open(recordFile_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string text = line + "\n";
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
}

std::vector<std::string> ScriptedService::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

ErrorCode ScriptedService::reply(const IPCMessageData& request, const std::string& type,
                                 const nlohmann::json& payload) {
    return endpoint_.send(type, request.IPCSocketAddress, payload);
}

ErrorCode ScriptedService::handleMessage(const IPCMessageData& message) {
    const std::string& type = message.messageType;
    const std::string& sender = message.IPCSocketAddress;
    if (type == "ping") {
        record("ping " + sender);
        if (script_ == ServiceScript::NeverAnswer) return {};
        if (script_ == ServiceScript::ForeignPingAnswer)
            return endpoint_.sendMessage(IPCMessageData{"ipc://another.peer", sender, "pingRsp", nullptr});
        return reply(message, "pingRsp", nullptr);
    }
    if (type == "connect") return onConnect(message);
    if (type == "disconnect") {
        auto request = fromJson<DisconnectRequest>(message.payload, kCurrentProtocolVersion);
        record("disconnect " + (request ? request->senderID + " " + std::to_string(request->clientType) : "?"));
        // A client can end only its own session: the name in the payload has to be the address the
        // request came from. The response is sent in either case.
        if (request && request->senderID == sender && sessions_.erase(sender) > 0) sessionCount_ = sessions_.size();
        return reply(message, "disconnectResponse", nullptr);
    }
    if (type == "showMinimumVersionWarning") {
        auto request = fromJson<StringValueMessage>(message.payload, kCurrentProtocolVersion);
        record("minimumVersionWarning " + (request ? request->value : "?"));
        return reply(message, "showMinimumVersionWarningResponse", nullptr);
    }
    // Any other request is answered by its own name with "Response" added and an empty payload.
    record("request " + type);
    return reply(message, type + "Response", nullptr);
}

ErrorCode ScriptedService::onConnect(const IPCMessageData& message) {
    auto data = fromJson<ClientConnectionData>(message.payload, kCurrentProtocolVersion);
    if (!data) {
        record("connect ?");
        return reply(message, "connectResponse", *toJson(ConnectResponse{environmentType_, false}, kCurrentProtocolVersion));
    }
    // Recorded before the script is looked at, so connects that are refused or never answered
    // appear too.
    record("connect " + data->senderID + " " + data->clientAppID + " " + std::to_string(data->clientType) + " " +
           std::to_string(data->processID) + " " + (data->allowMultipleInstances ? "true" : "false"));
    if (script_ == ServiceScript::NeverAnswer) return {};
    if (script_ == ServiceScript::RefuseConnect)
        return reply(message, "connectResponse", *toJson(ConnectResponse{environmentType_, false}, kCurrentProtocolVersion));
    // A text stands where a number belongs and the second field is absent, so the client gets
    // valid JSON that is no valid response.
    if (script_ == ServiceScript::DamagedConnect)
        return reply(message, "connectResponse", nlohmann::json{{"environmentType", "two"}});
    if (script_ == ServiceScript::MisaddressedConnect) {
        return endpoint_.send("connectResponse", "ipc://someone.else",
                              *toJson(ConnectResponse{environmentType_, true}, kCurrentProtocolVersion));
    }
    // As the service: the session socket is bound where the request came from.
    auto session = std::make_unique<Session>(*this, message.IPCSocketAddress);
    // A client that names another address than the one it sent from is refused: its session is not
    // opened, not stored, and is gone when this method returns.
    bool opened = data->senderID == message.IPCSocketAddress;
    if (opened && script_ == ServiceScript::LateSession)
        session->openLater(Session::Clock::now() + std::chrono::milliseconds(2500));
    else if (opened)
        opened = !session->open().failed();
    if (opened) {
        sessions_[message.IPCSocketAddress] = std::move(session);
        sessionCount_ = sessions_.size();
        everConnected_ = true;
    }
    return reply(message, "connectResponse", *toJson(ConnectResponse{environmentType_, opened}, kCurrentProtocolVersion));
}

ErrorCode ScriptedService::sendToClient(const std::string& senderID, const std::string& type,
                                        const nlohmann::json& payload) {
    auto it = sessions_.find(senderID);
    // The client never connected or has already disconnected; nothing is sent and the caller gets
    // an error code.
    if (it == sessions_.end()) return makeVelkCode(1);
    return it->second->send(type, payload);
}

}  // namespace Brannor::Velk::Testing

namespace Brannor::Velk::Testing {

// Only stores the message; the next pump sends it. The sessions and their sockets have no lock, so
// they are left to the thread that pumps.
void ScriptedService::queueToClient(const std::string& senderID, const std::string& type,
                                    const nlohmann::json& payload) {
    std::lock_guard lock(mutex_);
    outgoing_.emplace_back(senderID, type, payload);
}

}  // namespace Brannor::Velk::Testing
