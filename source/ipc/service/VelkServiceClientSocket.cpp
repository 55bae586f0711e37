/*
 * Carries one client's session after it has connected: requests come in through receive() and
 * handleMessage, which turns them into callback calls, and results go out later through the two
 * send methods. Both directions use the protocol version fixed at construction. Messages still
 * held for the client are dropped and counted in the log before the socket is closed or destroyed.
 */
#include "ipc/service/VelkServiceClientSocket.h"

#include "foundation/IPlatformSupport.h"
#include "foundation/VelkErrorCategory.h"
#include "foundation/LogText.h"
#include "ipc/IPCAddress.h"
#include "ipc/NanoMsgErrorCategory.h"
#include "ipc/service/SendPayloadMessage.h"
#include "ipc/service/ServiceEndpoint.h"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <sys/stat.h>

namespace Brannor::Velk {

// A false answer means only that no other file was found: an unknown runtime folder, an address
// without a path and a failing lstat all give false and leave the error to the bind.
bool socketPathHoldsOtherFile(const std::string& logicalAddress) {
    std::string folder;
    if (getPlatformSupport().getRuntimeFolder(folder).failed()) return false;  // the bind reports it
    const std::optional<std::string> path = socketFilePath(logicalAddress, folder);
    if (!path) return false;  // refused there
    struct stat status {};
    // lstat looks at the link itself, so a symbolic link counts as another file even when it
    // points to a socket.
    if (lstat(path->c_str(), &status) != 0) return false;
    return !S_ISSOCK(status.st_mode);
}

VelkServiceClientSocket::VelkServiceClientSocket(IVelkServiceClientSocketCallback& callback,
                                                 const std::string& address, const ProtocolVersion& protocolVersion)
    : callback_(callback),
      protocolVersion_(protocolVersion),
      socket_(this, address, IPCEndpointType::PairBind, kServiceSendFlags) {
    // Set before open(), so the first send can already be held when the client is slow to read.
    socket_.holdUnsentMessages();
}

VelkServiceClientSocket::~VelkServiceClientSocket() { dropHeldOnClose(); }

ErrorCode VelkServiceClientSocket::open() {
    // Checked before the bind because the bind itself would delete the file. The error is shaped
    // like a failed nn_bind with EEXIST, so callers handle it as an ordinary bind failure.
    if (socketPathHoldsOtherFile(socket_.address()))
        return makeNNSocketErrorWithCode(EEXIST, "nn_bind", socket_.address());
    return openServiceEndpoint(socket_);
}

ErrorCode VelkServiceClientSocket::receive() { return socket_.receiveWaiting(kMaxPeerMessagesPerPass); }

ErrorCode VelkServiceClientSocket::close() {
    // Dropped before the socket closes, so that the log line can still count what the client never
    // got.
    dropHeldOnClose();
    return socket_.close();
}

ErrorCode VelkServiceClientSocket::closeNow() {
    dropHeldOnClose();
    return socket_.closeNow();
}

void VelkServiceClientSocket::dropHeldOnClose() {
    const OutboundQueue::Dropped dropped = socket_.dropUnsent();
    // Keeps the log to one line per session: when close() or closeNow() has already dropped the
    // messages, the destructor's call finds none and stays silent.
    if (dropped.messages == 0) return;
    spdlog::warn("Session of {} closed: {} dropped", textForLog(socket_.address()), dropped.held());
}

ErrorCode VelkServiceClientSocket::sendAtrionContentDownloadResult(const std::string& destinationID,
                                                                   const AtrionContentDownloadResult& result) {
    return sendPayloadMessage(socket_, "downloadAtrionContentResponse", destinationID, protocolVersion_, result);
}

ErrorCode VelkServiceClientSocket::sendVersionCheckResult(const std::string& destinationID,
                                                          const VersionCheckResult& result) {
    return sendPayloadMessage(socket_, "checkUpdateAvailableResponse", destinationID, protocolVersion_, result);
}

// Nothing is answered here. The download and update results are sent by separate calls once they
// are known, so success means only that the request was passed on; an unknown type also returns
// success.
ErrorCode VelkServiceClientSocket::handleMessage(const IPCMessageData& message) {
    if (message.messageType == "openQOR") {
        callback_.onOpenQOR(message.IPCSocketAddress);
        return {};
    }
    if (message.messageType == "getServerEnvironmentType") {
        callback_.onGetServerEnvironmentType();
        return {};
    }
    if (message.messageType == "downloadAtrionContent") {
        std::optional<AtrionContentRequest> request = fromJson<AtrionContentRequest>(message.payload, protocolVersion_);
        // An unreadable request fails before the callback, so the client gets no result message
        // for it.
        if (!request) return makeVelkCode(VelkIpcFailure);
        callback_.onDownloadAtrionContent(*request);
        return {};
    }
    if (message.messageType == "checkUpdateAvailable") {
        std::optional<VersionCheckRequest> request = fromJson<VersionCheckRequest>(message.payload, protocolVersion_);
        if (!request) return makeVelkCode(VelkIpcFailure);
        callback_.onCheckUpdateAvailable(*request);
        return {};
    }
    return {};
}

}  // namespace Brannor::Velk
