/*
 * Plays the service on a worker thread that owns the sockets, while the test's thread reaches it
 * through members guarded by mutex_ or atomic. Each pass of run receives, records the messages and
 * picks the answers under the lock, wakes the waiting test, and sends after the lock is released.
 * push only fills outgoing_, which the next pass empties. The constructor waits until the sockets
 * have been opened, and the destructor ends the loop and joins the thread.
 */
#include "ScriptedServicePeer.h"

#include "foundation/IPlatformSupport.h"
#include "ipc/IPCAddress.h"
#include "ipc/IPCSocket.h"
#include "ipc/PayloadRecords.h"

namespace Brannor::Velk::Testing {

namespace {

// Appends to an inbox that run empties on each pass. The inboxes are locals of run without a lock,
// so messages have to be delivered on the worker thread, within receive.
class Collector final : public IIPCSocketMessageHandler {
public:
    explicit Collector(std::vector<IPCMessageData>& into) : into_(into) {}
    ErrorCode handleMessage(const IPCMessageData& message) override {
        into_.push_back(message);
        return {};
    }

private:
    std::vector<IPCMessageData>& into_;
};

}  // namespace

nlohmann::json uiStateJson(const HollinUIState& state) { return *toJson(state, ProtocolVersion{}); }

// script_ is not changed once the thread runs, so run reads it without a lock. Only the ping
// switch may change later, which is why it is copied into an atomic; script_ must be declared
// before answerPings_ for that copy.
ScriptedServicePeer::ScriptedServicePeer(Script script) : script_(std::move(script)), answerPings_(script_.answerPings) {
    if (script_.holdServiceLock) serviceLock_ = getPlatformSupport().createSingleInstanceLocker("Hollin");
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return ready_.load(); });
}

ScriptedServicePeer::~ScriptedServicePeer() {
    // The loop finishes its current pass first. Messages that are still queued or waiting for a
    // retry are dropped.
    stop_.store(true);
    thread_.join();
}

void ScriptedServicePeer::push(const std::string& messageType, const nlohmann::json& payload) {
    std::lock_guard lock(mutex_);
    outgoing_.push_back({guiServiceAddress(), "", messageType, payload});
}

void ScriptedServicePeer::pushState(const std::string& messageType, const HollinUIState& state) {
    push(messageType, uiStateJson(state));
}

void ScriptedServicePeer::run() {
    std::vector<IPCMessageData> guiInbox;
    std::vector<IPCMessageData> redirectInbox;
    Collector guiCollector(guiInbox);
    Collector redirectCollector(redirectInbox);
    IPCSocket gui(&guiCollector, guiServiceAddress(), IPCEndpointType::PairBind, kNonBlockingSend);
    gui.open();
    // The short timeout brings the loop round even when nothing arrives, so that pushes and stop_
    // are noticed.
    gui.setReceiveTimeout(10);
    std::unique_ptr<IPCSocket> redirect;
    if (script_.bindRedirect) {
        redirect = std::make_unique<IPCSocket>(&redirectCollector, redirectAddress(), IPCEndpointType::PullBind, 0);
        redirect->open();
        redirect->setReceiveTimeout(10);
    }
    {
        // ready_ is set under the mutex although it is atomic. Otherwise the constructor could
        // read false, miss the notify that follows and wait for ever.
        std::lock_guard lock(mutex_);
        ready_.store(true);
    }
    changed_.notify_all();

    std::deque<IPCMessageData> retry;
    while (!stop_.load()) {
        gui.receive();
        if (redirect) redirect->receive();
        std::deque<IPCMessageData> toSend;
        {
            std::lock_guard lock(mutex_);
            for (IPCMessageData& message : guiInbox) {
                if (message.messageType == "ping" && answerPings_.load()) {
                    toSend.push_back({guiServiceAddress(), "", "pingRsp", nullptr});
                } else if (message.messageType == "connect" && script_.answerConnect) {
                    toSend.push_back({guiServiceAddress(), "", "connectResponse", uiStateJson(script_.connectState)});
                }
                received_.push_back(std::move(message));
            }
            guiInbox.clear();
            for (IPCMessageData& message : redirectInbox) {
                // A "ProtocolHandler" message without a string "uri" is still recorded in
                // received_, but it adds nothing to uris_ and gets no answer.
                if (message.messageType == "ProtocolHandler" && message.payload.is_object() &&
                    message.payload.contains("uri") && message.payload["uri"].is_string()) {
                    uris_.push_back(message.payload["uri"].get<std::string>());
                    if (script_.protocolHandlerAnswer) {
                        // The redirect socket only pulls, so the answer leaves through the
                        // desktop-app socket and reaches the app connected there, whoever sent the
                        // URI.
                        toSend.push_back({guiServiceAddress(), "", "protocolHandlerResponse",
                                          {{"value", *script_.protocolHandlerAnswer}}});
                    }
                }
                received_.push_back(std::move(message));
            }
            redirectInbox.clear();
            while (!outgoing_.empty()) {
                toSend.push_back(std::move(outgoing_.front()));
                outgoing_.pop_front();
            }
        }
        // Waiting tests wake before the answers are sent, so a return from waitFor("connect") does
        // not mean that "connectResponse" has gone out.
        changed_.notify_all();
        // A send before the app has connected fails (non-blocking PAIR): keep it for the next pass.
        for (IPCMessageData& message : retry) toSend.push_front(std::move(message));
        retry.clear();
        for (IPCMessageData& message : toSend) {
            if (gui.send(message.messageType, message.destinationID, message.payload).failed()) {
                retry.push_back(std::move(message));
            }
        }
    }
}

std::vector<IPCMessageData> ScriptedServicePeer::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<IPCMessageData> ScriptedServicePeer::receivedOfType(const std::string& messageType) const {
    std::lock_guard lock(mutex_);
    std::vector<IPCMessageData> result;
    for (const IPCMessageData& message : received_) {
        if (message.messageType == messageType) result.push_back(message);
    }
    return result;
}

std::vector<std::string> ScriptedServicePeer::handedOverUris() const {
    std::lock_guard lock(mutex_);
    return uris_;
}

bool ScriptedServicePeer::waitFor(const std::string& messageType, std::size_t count,
                                  std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // Counts everything recorded since the start or the last clearReceived: with one "connect"
    // already there, a count of 2 waits for one more. At the limit the result is the condition's
    // last value, so false means too few came.
    return changed_.wait_for(lock, limit, [&] {
        std::size_t n = 0;
        for (const IPCMessageData& message : received_) n += message.messageType == messageType ? 1 : 0;
        return n >= count;
    });
}

bool ScriptedServicePeer::waitForHandOver(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return uris_.size() >= count; });
}

// Clears both records under one lock, so that the counts of waitFor and waitForHandOver start
// again from zero together.
void ScriptedServicePeer::clearReceived() {
    std::lock_guard lock(mutex_);
    received_.clear();
    uris_.clear();
}

}  // namespace Brannor::Velk::Testing
