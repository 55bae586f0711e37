/*
 * Serves the update helper over one bound PAIR socket. The socket hands received messages to
 * handleMessage, a readable shutdown request goes on to the callback, and the answer leaves later
 * through sendReply. What cannot leave at once stays in the socket's queue, which flush sends on
 * or drops.
 */
#include "ipc/service/VelkUpdateHelperSocket.h"

#include "foundation/LogText.h"
#include "foundation/VelkErrorCategory.h"
#include "ipc/IPCAddress.h"
#include "ipc/service/ServiceEndpoint.h"

#include <spdlog/spdlog.h>

namespace Brannor::Velk {

VelkUpdateHelperSocket::VelkUpdateHelperSocket(IVelkUpdateHelperSocketCallback* callback)
    : callback_(callback), socket_(this, updateHelperAddress(), IPCEndpointType::PairBind, kServiceSendFlags) {
    socket_.holdUnsentMessages();
}

ErrorCode VelkUpdateHelperSocket::open() { return openServiceEndpoint(socket_); }

ErrorCode VelkUpdateHelperSocket::receive() { return socket_.receiveNow(); }

ErrorCode VelkUpdateHelperSocket::handleMessage(const IPCMessageData& message) {
    if (message.messageType == "requestShutdownForInstallation")
        handleShutdownRequest(message);
    else
        spdlog::warn("Unknown message type {}", textForLog(message.messageType));
    return {};
}

ErrorCode VelkUpdateHelperSocket::handleShutdownRequest(const IPCMessageData& message) {
    spdlog::info("shutdown request received");
    // The update helper announces no protocol version.
    std::optional<ShutdownForInstallationRequest> request =
        fromJson<ShutdownForInstallationRequest>(message.payload, ProtocolVersion{0, 1});
    // An unreadable payload ends here, before the held replies or the callback are touched.
    // handleMessage ignores this code, so it does not reach the caller of receive().
    if (!request) return makeVelkCode(VelkGeneralFailure);
    // What is still held was meant for an earlier helper.
    dropHeld();
    // The callback may reply from inside this call. The queue is emptied before it, so such a
    // reply is not dropped with the old ones.
    if (callback_) callback_->requestShutdownForInstallation(*request);
    return {};
}

void VelkUpdateHelperSocket::sendShutdownForInstallationCancelled() { sendReply("shutdownForInstallationCancelled"); }

void VelkUpdateHelperSocket::sendShutdownForInstallationDone() { sendReply("shutdownForInstallationDone"); }

void VelkUpdateHelperSocket::sendReply(const char* messageType) {
    if (socket_.send(messageType, updateHelperAddress(), nullptr).failed())
        spdlog::warn("Update helper does not take {}: lost", messageType);
    // Runs after a failed send too, since earlier replies may still be held.
    flush();
}

void VelkUpdateHelperSocket::flush() {
    if (!socket_.hasUnsent()) return;
    const bool failed = socket_.flush().failed();
    // The count is -1 for a socket that is not open, so <= 0 covers that as well as no helper.
    if (failed || socket_.currentConnections() <= 0) dropHeld();
}

void VelkUpdateHelperSocket::dropHeld() {
    const OutboundQueue::Dropped dropped = socket_.dropUnsent();
    if (dropped.messages == 0) return;
    spdlog::warn("Update helper does not take its replies: {} dropped", dropped.held());
}

}  // namespace Brannor::Velk
