/*
 * Links one runtime client's session endpoint with the content service. Requests arrive through
 * receive, come back from the socket as callbacks and go on to the service under this session's
 * senderID; results return through the two send methods and deliver. A failed delivery or flush
 * sets gone_, which is never cleared and from then on stops sending, flushing and reading.
 */
#include "ipc/service/RuntimeServiceSideClientIPCProxy.h"

#include "foundation/LogText.h"
#include "foundation/VelkErrorCategory.h"

#include <spdlog/spdlog.h>

namespace Brannor::Velk {

// The socket is built from the parameter data, not from data_: data_ is declared after socket_ and
// does not exist yet at that point.
RuntimeServiceSideClientIPCProxy::RuntimeServiceSideClientIPCProxy(BrannorRuntime::IRuntimeService& runtimeService,
                                                                   const ClientConnectionData& data)
    : runtimeService_(runtimeService), socket_(*this, data.IPCSocketAddress, data.protocolVersion), data_(data) {}

ErrorCode RuntimeServiceSideClientIPCProxy::sendAtrionContentDownloadResult(const AtrionContentDownloadResult& result) {
    if (gone_) return makeVelkCode(VelkIpcFailure);
    return deliver(socket_.sendAtrionContentDownloadResult(data_.senderID, result));
}

ErrorCode RuntimeServiceSideClientIPCProxy::sendVersionCheckResult(const VersionCheckResult& result) {
    if (gone_) return makeVelkCode(VelkIpcFailure);
    return deliver(socket_.sendVersionCheckResult(data_.senderID, result));
}

// Hands the send's result back unchanged; a failure in velkErrorCategory leaves the session open
// for the next result.
ErrorCode RuntimeServiceSideClientIPCProxy::deliver(ErrorCode result) {
    // A record that cannot be written says nothing about the client.
    if (result.failed() && result.category != &velkErrorCategory()) takeForGone();
    return result;
}

void RuntimeServiceSideClientIPCProxy::flush() {
    // Here a failure of any category counts.
    if (!gone_ && socket_.flush().failed()) takeForGone();
}

// Both callers run only while gone_ is false, so the warning appears once per client. The held
// messages are dropped before the close to give the count for the log.
void RuntimeServiceSideClientIPCProxy::takeForGone() {
    const OutboundQueue::Dropped dropped = socket_.dropHeld();
    spdlog::warn("Runtime client {} does not take its results: taken for gone, {} dropped", textForLog(data_.senderID),
                 dropped.held());
    gone_ = true;
    socket_.closeNow();
}

ErrorCode RuntimeServiceSideClientIPCProxy::open() { return socket_.open(); }
ErrorCode RuntimeServiceSideClientIPCProxy::receive() {
    // Its session ends at the next pump; until then there is no endpoint to read.
    if (gone_) return {};
    return socket_.receive();
}

// Reports success and leaves the environment type untouched: this session acts on content and
// version-check requests only.
ErrorCode RuntimeServiceSideClientIPCProxy::onConnect(const ClientConnectionData&, std::int32_t&) { return {}; }
void RuntimeServiceSideClientIPCProxy::onDisconnect(const DisconnectRequest&) {}
void RuntimeServiceSideClientIPCProxy::onPing(const std::string&) {}

void RuntimeServiceSideClientIPCProxy::onDownloadAtrionContent(const AtrionContentRequest& request) {
    AtrionContentRequest own = request;
    // The service sees the session's own ID, so a request from session "A" that names "B" still
    // goes on as "A". The copy is needed because request is const.
    own.senderID = data_.senderID;
    runtimeService_.downloadAtrionContent(own);
}

void RuntimeServiceSideClientIPCProxy::onCheckUpdateAvailable(const VersionCheckRequest& request) {
    VersionCheckRequest own = request;
    own.senderID = data_.senderID;
    runtimeService_.checkUpdateAvailable(own);
}

void RuntimeServiceSideClientIPCProxy::onOpenQOR(const std::string&) {}
void RuntimeServiceSideClientIPCProxy::onShowMinimumVersionWarning(const std::string&) {}
void RuntimeServiceSideClientIPCProxy::onGetServerEnvironmentType() {}

}  // namespace Brannor::Velk
