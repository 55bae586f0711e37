/*
 * Brings up and holds the client's link to the service. initialiseServiceConnection() starts the
 * service if needed and pings until it answers; connect() then sends the client's data and, once
 * accepted, starts the keep-alive worker. Replies come back through onMessage() on the thread that
 * made the request and set pingAnswered_ and connected_, which the waiting call reads next. An
 * accepted connect also creates the session socket and its thread, which carry the later one-way
 * requests. disconnect() stops both threads before it tells the service.
 */
#include "client/connection/ServiceLink.h"

#include "client/connection/ClientTimings.h"
#include "foundation/IPlatformSupport.h"
#include "foundation/LogText.h"
#include "foundation/VelkErrorCategory.h"
#include "foundation/process/Launcher.h"
#include "ipc/IPCAddress.h"
#include "ipc/SleepForMilliseconds.h"

#include <spdlog/spdlog.h>

#include <chrono>

namespace Brannor::Velk {

namespace {

using Clock = std::chrono::steady_clock;

// Error 8 in place of a result, keeping its texts.
ErrorCode asConnectionError(ErrorCode result) {
    result.value = VelkErrorConnectingToHollin;
    result.category = &velkErrorCategory();
    return result;
}

}  // namespace

ServiceLink::ServiceLink(std::int32_t clientType, IClientSocketCallback* owner, LauncherFactory launcherFactory)
    : clientType_(clientType), owner_(owner), launcherFactory_(std::move(launcherFactory)) {
    if (!launcherFactory_) launcherFactory_ = [] { return std::make_unique<Launcher>(); };
}

ServiceLink::~ServiceLink() {
    // The session thread ends first, as it uses pairSocket_ and calls back into this object. The
    // keep-alive worker goes before requestSocket_, whose raw pointer its action holds, and before
    // launcher_, which its predicate asks.
    sessionIo_.reset();
    ownAddress_.clear();
    keepAlive_.reset();
    pairSocket_.reset();
    requestSocket_.reset();
    launcher_.reset();
}

// Without a launcher, as before initialisation, the answer is no.
bool ServiceLink::isServiceRunning() const { return launcher_ && launcher_->isServiceRunning(); }

ErrorCode ServiceLink::initialiseServiceConnection(const std::string& senderID) {
    const ClientTimings timings = clientTimings();
    // Kept because onConnectResponse() later opens the session socket with this same address.
    ownAddress_ = senderID;
    launcher_ = launcherFactory_();
    if (ErrorCode result = ensureServiceRunning(); result.failed()) return result;
    keepAlive_.reset();  // a previous worker would still use the old request socket
    requestSocket_ = std::make_unique<ClientReqRepSocket>(senderID, *this);
    if (ErrorCode result = requestSocket_->open(timings.replyWait); result.failed()) return result;

    ErrorCode result = pingService(timings.pingBudget);
    if (pingAnswered_) return result;
    // A service that runs but stayed silent for the whole budget is not started again; one that
    // has ended gets a second start and a second budget.
    if (isServiceRunning()) return asConnectionError(result);
    if (ErrorCode restart = ensureServiceRunning(); restart.failed()) return asConnectionError(restart);
    result = pingService(timings.pingBudget);
    return result.failed() ? asConnectionError(result) : result;
}

ErrorCode ServiceLink::ensureServiceRunning() {
    if (isServiceRunning()) {
        spdlog::info("Hollin is running");
        return {};
    }
    spdlog::info("Hollin isn't running. Launching");
    const ClientTimings timings = clientTimings();
    // The start returns once the service holds its lock or has ended (a second instance that lost
    // the race for the lock ends too, and then the lock counts), or at the bound: a service that
    // never takes its lock must not hold the product's thread for ever.
    LockWaitOutcome outcome;
    if (ErrorCode started =
            launcher_->startServiceAwaitingLock(timings.serviceStartLimit, timings.serviceStartPoll, outcome);
        started.failed())
        return started;
    switch (outcome.kind) {
    case LockWaitOutcome::Locked:
        return {};
    case LockWaitOutcome::Ended: {
        const std::string statusText = outcome.exitStatus < 0 ? "unknown" : std::to_string(outcome.exitStatus);
        spdlog::error("Hollin ended before it took its single-instance lock, exit status {}", statusText);
        return makeVelkCode(VelkErrorStartingHollin, "Hollin did not start", "it ended with exit status " + statusText);
    }
    case LockWaitOutcome::NoLock:
        return makeVelkCode(VelkErrorStartingHollin, "Hollin did not start",
                            "no single-instance lock after " + std::to_string(timings.serviceStartLimit.count()) +
                                " ms");
    case LockWaitOutcome::Unknown:
        break;
    }
    // With no outcome reported, the running check decides.
    if (isServiceRunning()) return {};
    return makeVelkCode(VelkErrorStartingHollin, "Hollin did not start", "its start was not reported");
}

ErrorCode ServiceLink::pingService(std::chrono::milliseconds budget) {
    if (!requestSocket_) return {};
    const int pause = static_cast<int>(clientTimings().pingPause.count());
    const Clock::time_point deadline = Clock::now() + budget;
    ErrorCode result;
    // pingAnswered_ is set by onMessage() inside ping(). The deadline is checked between pings
    // only: with a 10000 ms budget and a 5000 ms reply wait, a ping begun at 9900 ms may run until
    // about 14900 ms.
    while (Clock::now() < deadline && !pingAnswered_) {
        spdlog::info("Sending ping to Hollin");
        result = requestSocket_->ping();
        sleepForMilliseconds(pause);
        // Waiting out the budget for a service that has ended gains nothing; the caller gets error
        // 8 early and can try a restart.
        if (!pingAnswered_ && !isServiceRunning()) {
            result = asConnectionError(result);
            break;
        }
    }
    return result;
}

ErrorCode ServiceLink::connect(ClientConnectionData data) {
    if (!requestSocket_) return {};
    // The link sets these fields itself, over whatever the caller filled in.
    data.protocolVersion = kCurrentProtocolVersion;
    data.minProtocolVersion = kMinimumProtocolVersion;
    data.processID = getPlatformSupport().getProcessId();
    data.IPCSocketAddress.clear();
    data.clientType = clientType_;
    (void)requestSocket_->sendConnect(data);
    // onConnectResponse() has run inside sendConnect() if a reply came, so connected_ decides
    // here; the result of the exchange does not tell a refusal from an acceptance.
    if (!connected_) return makeVelkCode(VelkErrorConnectingToHollin);

    const ClientTimings timings = clientTimings();
    // The worker's action gets this raw pointer, so the worker must be gone before requestSocket_
    // is replaced.
    ClientReqRepSocket* socket = requestSocket_.get();
    keepAlive_.reset();
    keepAlive_ = std::make_unique<KeepAliveWorker>([socket] { (void)socket->ping(); },
                                                   [this] { return isServiceRunning(); }, timings.keepAlivePeriod,
                                                   timings.keepAliveTick);
    if (!keepAlive_->started()) spdlog::warn("Keep-alive thread could not be started for {}", textForLog(ownAddress_));
    return {};
}

ErrorCode ServiceLink::disconnect(const std::string& senderID) {
    // stop() joins the worker, so a ping under way is finished before the disconnect request goes
    // out and no later one follows it.
    if (keepAlive_) keepAlive_->stop();
    if (sessionIo_) {
        // What the product asked for just before it ended the session still reaches the service.
        if (!sessionIo_->waitUntilSent(kHeldRequestsLeaveLimit))
            spdlog::warn("Requests of {} that Hollin did not take before the disconnect are dropped",
                         textForLog(ownAddress_));
        sessionIo_->stop();
    }
    // Stays a success when the service has ended or the client was not connected, as there is
    // nobody to tell.
    ErrorCode result;
    if (isServiceRunning() && connected_ && requestSocket_)
        result = requestSocket_->sendDisconnect(DisconnectRequest{senderID, clientType_});
    // Cleared even when the request failed, so a repeated disconnect sends nothing.
    connected_ = false;
    spdlog::info(result.failed() ? "=> Disconnect error" : "=> Disconnect done");
    return result;
}

ErrorCode ServiceLink::afterSessionSend(ErrorCode sent) {
    // A message that left at once needs no help; a held one waits for the session thread, which
    // has to be woken to send it.
    if (!sent.failed() && sessionIo_ && pairSocket_->hasUnsent()) sessionIo_->wake();
    return sent;
}

ErrorCode ServiceLink::openDesktopApp() {
    // Without a session socket nothing is sent and the result is still a success.
    return pairSocket_ ? afterSessionSend(pairSocket_->sendOpenQOR()) : ErrorCode{};
}

ErrorCode ServiceLink::showMinimumVersionWarning(const std::string& senderID) {
    return requestSocket_ ? requestSocket_->sendShowMinimumVersionWarning(senderID) : ErrorCode{};
}

ErrorCode ServiceLink::sendDownloadAtrionContent(const AtrionContentRequest& request) {
    return pairSocket_ ? afterSessionSend(pairSocket_->sendDownloadAtrionContent(request)) : ErrorCode{};
}

ErrorCode ServiceLink::sendCheckUpdateAvailable(const VersionCheckRequest& request) {
    return pairSocket_ ? afterSessionSend(pairSocket_->sendCheckUpdateAvailable(request)) : ErrorCode{};
}

void ServiceLink::onMessage(const IPCMessageData& message) {
    const std::string& type = message.messageType;
    if (type == "pingRsp") {
        // Only the service's own answer counts: another peer's must not make a dead link look alive.
        if (message.IPCSocketAddress == serviceAddress()) {
            spdlog::info("ping response received in {}: from velk service", textForLog(ownAddress_));
            pingAnswered_ = true;
        }
    } else if (type == "connectResponse") {
        spdlog::info("Got client connect response");
        onConnectResponse(message);
    } else if (type == "disconnectResponse") {
        spdlog::info("Got client disconnect response");
    } else if (type == "showMinimumVersionWarningResponse") {
        spdlog::info("Got show minimum version warning response");
    } else if (owner_) {
        // Types not handled above belong to the owner, if there is one.
        owner_->onMessage(message);
    }
}

void ServiceLink::SessionMessages::onMessage(const IPCMessageData& message) {
    // Acting on it would run onConnectResponse(), which destroys the session socket and its thread
    // while that socket is still delivering this message.
    if (message.messageType == "connectResponse") {
        spdlog::warn("Ignoring connect response on the session socket of {}", textForLog(link_.ownAddress_));
        return;
    }
    link_.onMessage(message);
}

void ServiceLink::onConnectResponse(const IPCMessageData& message) {
    std::optional<ConnectResponse> response = fromJson<ConnectResponse>(message.payload, kCurrentProtocolVersion);
    // An unreadable response counts as a refusal. connected_ stays as it was, and so does the
    // session socket of an earlier connect.
    if (!response || !response->connectionSuccesful) {
        spdlog::error("ERROR: connecting {} to hollin", textForLog(ownAddress_));
        return;
    }
    sessionIo_.reset();  // it still uses the socket it was made for
    pairSocket_ = std::make_unique<ClientSocket>(ownAddress_, sessionMessages_);
    (void)pairSocket_->open();
    sessionIo_ = std::make_unique<SessionIoThread>(*pairSocket_, ownAddress_, [this](const std::string& reason) {
        if (owner_) owner_->onRequestsLost(reason);
    });
    environmentType_ = response->environmentType;
    connected_ = true;
}

}  // namespace Brannor::Velk
