/*
 * Loops on its own thread: it waits for a descriptor or a timeout, takes received messages, then
 * sends what the socket held. Held requests are dropped once they are too old or the service is
 * gone. Other threads reach the loop through the wake-up and the stop flag, and callers of
 * waitUntilSent sleep until it signals that nothing is held. The socket is held by reference, so
 * it must outlive the joined thread.
 */
#include "client/connection/SessionIoThread.h"

#include "foundation/LogText.h"
#include "ipc/PollDescriptors.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <vector>

namespace Brannor::Velk {

namespace {

using Clock = std::chrono::steady_clock;

// Messages taken per round before the thread looks at its held ones again.
constexpr int kMessagesPerRound = 256;
// Without a wake-up descriptor a held message waits at most this long for the thread to notice it.
constexpr std::chrono::milliseconds kPollWithoutWakeup{5};

}  // namespace

SessionIoThread::SessionIoThread(ClientSocket& socket, std::string ownAddress,
                                 std::function<void(const std::string&)> requestsLost)
    : socket_(socket), logName_(textForLog(ownAddress)), requestsLost_(std::move(requestsLost)) {
    try {
        thread_ = std::thread([this] { run(); });
        started_ = true;
    } catch (const std::exception& e) {
        spdlog::error("The session thread of {} could not be started: {}", logName_, e.what());
    }
}

SessionIoThread::~SessionIoThread() { stop(); }

void SessionIoThread::stop() {
    {
        // The flag changes under the mutex so that a waiter between its check and its sleep cannot
        // miss the notify.
        std::lock_guard lock(sentMutex_);
        stopFlag_ = true;
        sent_.notify_all();
    }
    // Must follow the flag: the loop clears the wake-up and then reads the flag, so an earlier
    // wake could be used up while the flag is still false.
    wakeup_.wake();
    if (thread_.joinable()) thread_.join();
}

bool SessionIoThread::waitUntilSent(std::chrono::milliseconds limit) {
    std::unique_lock lock(sentMutex_);
    // Without the thread nobody would send what is held.
    if (started_) {
        sent_.wait_for(lock, limit, [this] { return !socket_.hasUnsent() || socket_.lostService() || stopFlag_; });
    }
    return !socket_.hasUnsent();
}

void SessionIoThread::run() {
    while (!stopFlag_) {
        std::vector<int> descriptors{wakeup_.descriptor(), socket_.receiveDescriptor()};
        // Until the service has been seen, its connecting wakes the thread too: a service that
        // comes and goes at once is still noticed.
        if (socket_.hasUnsent() || !socket_.sawService()) descriptors.push_back(socket_.sendDescriptor());
        (void)waitForReadable(descriptors, waitMilliseconds());
        // Cleared before the pass, so a wake that arrives during it stays raised and ends the next
        // wait.
        wakeup_.clear();
        if (stopFlag_) break;
        try {
            pass();
        } catch (const std::exception& e) {
            spdlog::error("The session thread of {} failed in a pass: {}", logName_, e.what());
        }
    }
}

int SessionIoThread::waitMilliseconds() const {
    std::chrono::milliseconds wait = wakeup_.descriptor() < 0 ? kPollWithoutWakeup : kSessionServiceCheck;
    if (const auto expiry = socket_.unsentExpiry()) {
        // Rounded up so that 0.4 ms left becomes 1 ms and not a zero wait that spins until the
        // expiry. The clamp turns a past expiry into 0, and 900 ms into the usual 250.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*expiry - Clock::now());
        wait = std::clamp(left, std::chrono::milliseconds(0), wait);
    }
    return static_cast<int>(wait.count());
}

void SessionIoThread::pass() {
    (void)socket_.receiveWaiting(kMessagesPerRound);
    if (socket_.hasUnsent()) {
        const ErrorCode flushed = socket_.flush();
        if (isPastHeldBounds(flushed)) {
            dropHeld("Hollin has taken none of them within " +
                     std::to_string(std::chrono::duration_cast<std::chrono::seconds>(OutboundBounds{}.maxAge).count()) +
                     " s");
        }
    }
    if (!lostReported_ && socket_.lostService()) {
        lostReported_ = true;
        spdlog::warn("Hollin has gone from the session socket of {}", logName_);
        dropHeld("Hollin has gone");
    }
    if (!socket_.hasUnsent()) {
        // This mutex does not guard what hasUnsent reads; taking it makes sure that a waiter who
        // still saw held messages is asleep before the notify.
        std::lock_guard lock(sentMutex_);
        sent_.notify_all();
    }
}

void SessionIoThread::dropHeld(const std::string& reason) {
    const OutboundQueue::Dropped dropped = socket_.dropUnsent();
    if (dropped.messages > 0)
        spdlog::warn("{} requests of {} not sent ({} bytes dropped): {}", dropped.messages, logName_, dropped.bytes,
                     reason);
    // Called even when nothing was held, since requests already sent may be waiting for an answer
    // too.
    if (requestsLost_) requestsLost_(reason);
}

}  // namespace Brannor::Velk
