#pragma once

#include "ServiceTestSupport.h"
#include "ipc/IPCAddress.h"
#include "ipc/IPCSocket.h"
#include "ipc/PayloadRecords.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace Brannor::Velk::Testing {

// How long these clients wait for an answer of the service.
inline constexpr std::chrono::seconds kSessionClientLimit{20};

// "ipc://<name>1.0" and the index in 32 hex digits: sender IDs of the length a library's have.
inline std::string indexedSender(const std::string& name, int index) {
    char digits[33];
    std::snprintf(digits, sizeof digits, "%032X", index);
    return "ipc://" + name + "1.0" + digits;
}

// One REQ socket that sends whole envelopes: every request may claim a sender of its own, as a
// hostile process of the user can.
class EnvelopeRequester final : public IIPCSocketMessageHandler {
public:
    EnvelopeRequester() : socket_(this, "ipc://TestFlooder", IPCEndpointType::Req, 0) {
        socket_.open();
        socket_.setReceiveTimeout(20);
        socket_.connect(serviceAddress());
    }
    std::optional<ConnectResponse> connect(const ClientConnectionData& data) {
        reply_.reset();
        if (socket_.sendMessage({data.senderID, serviceAddress(), "connect", payloadOf(data)}).failed())
            return std::nullopt;
        const auto deadline = std::chrono::steady_clock::now() + kSessionClientLimit;
        while (!reply_ && std::chrono::steady_clock::now() < deadline) socket_.receive();
        if (!reply_) return std::nullopt;
        return fromJson<ConnectResponse>(reply_->payload, ProtocolVersion{0, 1});
    }
    ErrorCode handleMessage(const IPCMessageData& message) override {
        reply_ = message;
        return {};
    }

private:
    IPCSocket socket_;
    std::optional<IPCMessageData> reply_;
};

// A client as the libraries connect one: "connect" on its own REQ socket, then its session socket.
struct ConnectedClient {
    ConnectedClient(const std::string& id, std::int32_t type)
        : sender(id), requester(std::make_unique<ScriptedPeer>(id, IPCEndpointType::Req, serviceAddress())) {
        requester->send("connect", payloadOf(clientData(id, type, "Real" + std::to_string(type))), serviceAddress());
        const std::optional<IPCMessageData> reply = requester->next(kSessionClientLimit);
        const std::optional<ConnectResponse> answer =
            reply ? fromJson<ConnectResponse>(reply->payload, ProtocolVersion{0, 1}) : std::nullopt;
        accepted = answer && answer->connectionSuccesful;
        if (accepted) session = std::make_unique<ScriptedPeer>(id, IPCEndpointType::PairConnect, id);
    }
    // A version check: answered at once, since the online services cannot be reached.
    bool servedOnItsSession() {
        const nlohmann::json request = {{"platform", "linux"}, {"version", "1.0"}, {"value", "{g}"},
                                        {"requestID", 7},      {"senderID", sender}};
        if (!session || session->send("checkUpdateAvailable", request).failed()) return false;
        const std::optional<IPCMessageData> answer = session->next(kSessionClientLimit);
        return answer && answer->messageType == "checkUpdateAvailableResponse";
    }

    std::string sender;
    // Kept: its close would wait the close pause for the answer it has had.
    std::unique_ptr<ScriptedPeer> requester;
    bool accepted = false;
    std::unique_ptr<ScriptedPeer> session;
};

}  // namespace Brannor::Velk::Testing
