/*
 * Plays a runtime client towards the service: the constructor gets a connect answer over a
 * short-lived request socket, then opens the session socket that everything afterwards uses.
 * Requests go out on that session as JSON payloads, and the answer methods share next(), which
 * reads the session until the wanted message type turns up.
 */
#include "RuntimeClientPeer.h"

#include "ProductRequests.h"
#include "ipc/IPCAddress.h"

namespace Brannor::Velk::Testing {
namespace {

constexpr ProtocolVersion kProtocol{0, 1};
constexpr std::chrono::seconds kConnectLimit{30};

}  // namespace

// Each early return leaves session_ null. The requests then return false and the answers come back
// empty, so a test should check connected() first.
RuntimeClientPeer::RuntimeClientPeer(const std::string& senderID) : senderID_(senderID) {
    ScriptedPeer connector(senderID, IPCEndpointType::Req, serviceAddress());
    ClientConnectionData data = clientData(senderID, kRuntimeClientType, "synth");
    if (connector.send("connect", payloadOf(data), serviceAddress()).failed()) return;
    std::optional<IPCMessageData> reply = connector.next(kConnectLimit);
    if (!reply || reply->messageType != "connectResponse") return;
    session_ = std::make_unique<ScriptedPeer>(senderID, IPCEndpointType::PairConnect, senderID);
}

bool RuntimeClientPeer::ask(std::int32_t requestID) {
    const std::optional<nlohmann::json> payload = toJson(contentRequest(requestID, "en", senderID_), kProtocol);
    return session_ && payload && !session_->send("downloadAtrionContent", *payload).failed();
}

bool RuntimeClientPeer::askVersion(std::int32_t requestID, const std::string& installedVersion) {
    const std::optional<nlohmann::json> payload =
        toJson(versionRequest(requestID, installedVersion, senderID_), kProtocol);
    return session_ && payload && !session_->send("checkUpdateAvailable", *payload).failed();
}

std::optional<IPCMessageData> RuntimeClientPeer::next(const std::string& messageType, std::chrono::milliseconds limit) {
    if (!session_) return std::nullopt;
    // The limit starts again with each message, so a stream of other types can stretch the total
    // wait. Messages passed over are dropped: a content answer that arrives while versionAnswer()
    // waits cannot be read later.
    for (std::optional<IPCMessageData> message = session_->next(limit); message; message = session_->next(limit))
        if (message->messageType == messageType) return message;
    return std::nullopt;
}

std::optional<AtrionContentDownloadResult> RuntimeClientPeer::answer(std::chrono::milliseconds limit) {
    const std::optional<IPCMessageData> message = next("downloadAtrionContentResponse", limit);
    if (!message) return std::nullopt;
    return fromJson<AtrionContentDownloadResult>(message->payload, kProtocol);
}

std::optional<VersionCheckResult> RuntimeClientPeer::versionAnswer(std::chrono::milliseconds limit) {
    const std::optional<IPCMessageData> message = next("checkUpdateAvailableResponse", limit);
    if (!message) return std::nullopt;
    return fromJson<VersionCheckResult>(message->payload, kProtocol);
}

std::vector<AtrionContentDownloadResult> RuntimeClientPeer::answers(std::chrono::milliseconds grace) {
    std::vector<AtrionContentDownloadResult> found;
    // The first wait has the default limit of answer(), the later ones only the grace. With two
    // answers sent, the third wait runs out after the grace and two are returned.
    for (std::optional<AtrionContentDownloadResult> result = answer(); result; result = answer(grace))
        found.push_back(*result);
    return found;
}

}  // namespace Brannor::Velk::Testing
