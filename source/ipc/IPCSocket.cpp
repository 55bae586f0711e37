/*
 * Sends and receives JSON envelopes over one nanomsg socket, optionally holding messages that the
 * peer cannot take yet. A send is turned into text, checked against the size limit and then either
 * sent blocking or passed to queueOrSend, which uses the queue once holdUnsentMessages has created
 * it; flush later moves held messages on. Receiving parses each text and calls the handler on the
 * receiving thread. The mutex guards the queue alone, and open has to come before any traffic.
 */
#include "ipc/IPCSocket.h"

#include "foundation/VelkErrorCategory.h"
#include "ipc/NanoMsgErrorCategory.h"

#include <nanomsg/nn.h>
#include <spdlog/spdlog.h>

#include <cerrno>
#include <chrono>
#include <utility>

namespace Brannor::Velk {

namespace {

// The bind and connect variants of a pair share one socket kind; bindsOwnAddress tells them apart.
// Bus leaves the switch to reach the same return as a value outside the enum.
NNSocketKind kindOf(IPCEndpointType type) {
    switch (type) {
        case IPCEndpointType::PairBind:
        case IPCEndpointType::PairConnect: return NNSocketKind::Pair;
        case IPCEndpointType::Rep: return NNSocketKind::Rep;
        case IPCEndpointType::Req: return NNSocketKind::Req;
        case IPCEndpointType::PullBind: return NNSocketKind::Pull;
        case IPCEndpointType::PushConnect: return NNSocketKind::Push;
        case IPCEndpointType::Bus: break;
    }
    return NNSocketKind::Bus;
}

bool bindsOwnAddress(IPCEndpointType type) {
    return type == IPCEndpointType::Bus || type == IPCEndpointType::PairBind || type == IPCEndpointType::PullBind ||
           type == IPCEndpointType::Rep;
}

}  // namespace

IPCSocket::IPCSocket(IIPCSocketMessageHandler* handler, std::string address, IPCEndpointType endpointType,
                     int sendFlags)
    : handler_(handler),
      socket_(kindOf(endpointType), std::move(address)),
      endpointType_(endpointType),
      sendFlags_(sendFlags) {}

IPCSocket::~IPCSocket() = default;  // the NNSocket closes itself

// Stops at the first failure, so after a failed bind the time-outs are not yet set. A Bus socket
// gets no send time-out here.
ErrorCode IPCSocket::open() {
    if (ErrorCode error = socket_.create(receiveLimit_); error.failed()) return error;
    if (bindsOwnAddress(endpointType_)) {
        if (ErrorCode error = socket_.bind(); error.failed()) return error;
    }
    if (ErrorCode error = socket_.setReceiveTimeout(kDefaultReceiveTimeoutMs); error.failed()) return error;
    if (endpointType_ == IPCEndpointType::Bus) return {};
    return socket_.setSendTimeout(kDefaultSendTimeoutMs);
}

ErrorCode IPCSocket::connect(const std::string& address) {
    return socket_.connect(address);
}

ErrorCode IPCSocket::connect() {
    return socket_.connect(socket_.address());
}

ErrorCode IPCSocket::send(const std::string& messageType, const std::string& destinationID,
                          const nlohmann::json& payload) {
    return sendText(serializeIPCEnvelope(socket_.address(), destinationID, messageType, payload));
}

// The sender address comes from the message, not from this socket as in send(), so an envelope can
// be passed on under its first sender's address.
ErrorCode IPCSocket::sendMessage(const IPCMessageData& message) {
    return sendText(serializeIPCMessage(message));
}

// Call this before the first send: a repeated call puts a new, empty queue in place of the old one
// and whatever it held.
void IPCSocket::holdUnsentMessages(OutboundBounds bounds) {
    std::lock_guard lock(queueMutex_);
    queue_.emplace(bounds);
}

ErrorCode IPCSocket::sendText(std::string text) {
    if (text.empty()) {
        spdlog::error("IPCSocket: message could not be written");
        return makeVelkCode(VelkIpcFailure);
    }
    // The added byte is the NUL that travels with the text. With a limit of 1000, a text of 999
    // bytes goes out and one of 1000 is refused.
    if (sendLimit_ > 0 && text.size() + 1 > sendLimit_) {
        return makeVelkCode(VelkIpcFailure, "Message not sent",
                            fmt::format("{} bytes, more than the peer accepts ({} bytes)", text.size() + 1, sendLimit_));
    }
    // Blocking sends go past the queue, even when holdUnsentMessages was called.
    if (sendFlags_ != kNonBlockingSend) return socket_.send(text, false);
    return queueOrSend(std::move(text));
}

ErrorCode IPCSocket::queueOrSend(std::string text) {
    // Held across the check, the send and the push, so that two threads cannot swap the order of
    // their messages. The send does not block, which keeps the wait for the lock short.
    std::lock_guard lock(queueMutex_);
    if (!queue_) return socket_.send(text, true);
    const auto now = OutboundQueue::Clock::now();
    // Checked before trying the socket. With maxBytes 1000 and 900 bytes held, a text of 100 is
    // still accepted and one of 101 is refused; a text above maxBytes is refused even when nothing
    // is held.
    if (queue_->isPastBound(now) || queue_->bytes() + text.size() > queue_->bounds().maxBytes)
        return pastBoundError();
    // Behind held messages a new one waits its turn: the peer gets them in the order they were sent.
    if (queue_->empty()) {
        ErrorCode sent = socket_.send(text, true);
        // Only a would-block result leads to the queue; success and every other error go straight
        // back to the caller.
        if (!isWouldBlock(sent)) return sent;
    }
    queue_->push(std::move(text), now);
    return {};
}

// Takes no lock itself, because its callers already hold queueMutex_ and a std::mutex must not be
// locked twice by one thread. The ENOBUFS value set here is what isPastHeldBounds looks for.
ErrorCode IPCSocket::pastBoundError() const {
    ErrorCode error = makeNanoMsgError(ENOBUFS);
    error.message = "Message not sent";
    const auto since = queue_->waitingSince();
    const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(
        since ? OutboundQueue::Clock::now() - *since : OutboundQueue::Clock::duration{});
    error.details = fmt::format("the peer holds back {} messages ({} bytes) and has taken none for {} ms",
                                queue_->size(), queue_->bytes(), idle.count());
    return error;
}

ErrorCode IPCSocket::flush() {
    std::lock_guard lock(queueMutex_);
    if (!queue_) return {};
    const auto now = OutboundQueue::Clock::now();
    while (!queue_->empty()) {
        ErrorCode sent = socket_.send(queue_->front(), true);
        if (isWouldBlock(sent)) break;
        if (sent.failed()) return sent;
        // Removed only after the socket took it, so a message whose send failed stays at the front
        // for the next flush.
        queue_->pop(now);
    }
    if (queue_->isPastBound(now)) return pastBoundError();
    return {};
}

// Like the other calls about held messages below, this locks the queue and treats a socket without
// one as holding nothing.
bool IPCSocket::hasUnsent() const {
    std::lock_guard lock(queueMutex_);
    return queue_ && !queue_->empty();
}

std::size_t IPCSocket::unsentMessages() const {
    std::lock_guard lock(queueMutex_);
    return queue_ ? queue_->size() : 0;
}

std::size_t IPCSocket::unsentBytes() const {
    std::lock_guard lock(queueMutex_);
    return queue_ ? queue_->bytes() : 0;
}

std::optional<std::chrono::steady_clock::time_point> IPCSocket::unsentExpiry() const {
    std::lock_guard lock(queueMutex_);
    return queue_ ? queue_->expiry() : std::nullopt;
}

bool IPCSocket::isUnsentPastBound() const {
    std::lock_guard lock(queueMutex_);
    return queue_ && queue_->isPastBound(OutboundQueue::Clock::now());
}

// Empties the queue but keeps it, so later sends are still held under the same bounds.
OutboundQueue::Dropped IPCSocket::dropUnsent() {
    std::lock_guard lock(queueMutex_);
    return queue_ ? queue_->clear() : OutboundQueue::Dropped{};
}

ErrorCode IPCSocket::receive() { return receiveMessages(0, ownDrainLimit()); }

ErrorCode IPCSocket::receiveNow() { return receiveMessages(NN_DONTWAIT, ownDrainLimit()); }

// Uses the caller's limit in place of ownDrainLimit, so types other than Rep can also take several
// messages in one call.
ErrorCode IPCSocket::receiveWaiting(int maxMessages) { return receiveMessages(NN_DONTWAIT, maxMessages); }

int IPCSocket::ownDrainLimit() const { return endpointType_ == IPCEndpointType::Rep ? kMaxRequestsPerDrain : 1; }

ErrorCode IPCSocket::receiveMessages(int flags, int maxMessages) {
    const auto drainEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMaxDrainMilliseconds);
    ErrorCode result;
    std::optional<std::string> text;
    for (int taken = 0;; ++taken) {
        // The first pass skips both bounds, so one receive is tried even with maxMessages 0. The
        // time is checked only between messages: a handler that runs for 50 ms finishes, and then
        // no further message is started.
        if (taken > 0 && (taken >= maxMessages || std::chrono::steady_clock::now() >= drainEnd)) return result;
        if (ErrorCode error = socket_.receive(text, flags); error.failed()) return error;
        if (!text) return result;
        std::optional<IPCMessageData> message = parseIPCMessage(*text);
        // Text that is not an envelope ends the call without an error; what is queued behind it
        // waits for the next call.
        if (!message) return result;
        if (handler_) result = handler_->handleMessage(*message);
        // A failed handler ends the call at once, so no queued request is read and then lost.
        if (result.failed()) return result;
    }
}

ErrorCode IPCSocket::setReceiveTimeout(int ms) { return socket_.setReceiveTimeout(ms); }
ErrorCode IPCSocket::setSendTimeout(int ms) { return socket_.setSendTimeout(ms); }
ErrorCode IPCSocket::getReceiveTimeout(int& ms) const { return socket_.getReceiveTimeout(ms); }
ErrorCode IPCSocket::close() { return socket_.close(); }
ErrorCode IPCSocket::closeNow() { return socket_.closeNow(); }

// The category is compared as well, since the same number can mean something else in another
// category.
bool isPastHeldBounds(const ErrorCode& error) {
    return error.value == ENOBUFS && error.category == &nanoMsgErrorCategory();
}

}  // namespace Brannor::Velk
