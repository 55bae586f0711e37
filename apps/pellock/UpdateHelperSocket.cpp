/*
 * Carries the shutdown request to the service as a JSON payload and turns the service's two
 * answers into calls on the callback; connect must come before sending or receiving.
 */
#include "UpdateHelperSocket.h"

#include "foundation/VelkErrorCategory.h"

namespace Brannor::Velk {

// socket_ is built from the member address_, since the parameter has been moved from by then; this
// relies on address_ being declared before socket_.
UpdateHelperSocket::UpdateHelperSocket(IUpdateHelperSocketCallback& callback, std::string address)
    : callback_(callback), address_(std::move(address)), socket_(this, address_, IPCEndpointType::PairConnect, 0) {}

ErrorCode UpdateHelperSocket::connect() {
    if (ErrorCode error = socket_.open(); error.failed()) return error;
    return socket_.connect(address_);
}

ErrorCode UpdateHelperSocket::receive() { return socket_.receive(); }

ErrorCode UpdateHelperSocket::sendShutdownRequest(const ShutdownForInstallationRequest& request) {
    const std::optional<nlohmann::json> payload = toJson(request, ProtocolVersion{0, 1});
    if (!payload) return makeVelkCode(VelkIpcFailure, "requestShutdownForInstallation", "payload could not be written");
    return socket_.send("requestShutdownForInstallation", socket_.address(), *payload);
}

// Other message types are dropped with success, so that they do not end the caller's wait.
ErrorCode UpdateHelperSocket::handleMessage(const IPCMessageData& message) {
    if (message.messageType == "shutdownForInstallationDone") {
        callback_.onShutdownForInstallationDone();
    } else if (message.messageType == "shutdownForInstallationCancelled") {
        callback_.onShutdownForInstallationCancelled();
    }
    return {};
}

}  // namespace Brannor::Velk
