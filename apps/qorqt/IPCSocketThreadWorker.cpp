/*
 * Polls and sends on a socket from a thread of its own. After the move to that thread the timer
 * drives receive(), received messages leave as a signal, and sends run as calls on the same
 * thread. stopped_ is the atomic flag by which another thread learns that polling has ended.
 */
#include "IPCSocketThreadWorker.h"

#include "ipc/IPCSocket.h"

#include <QThread>

#include <chrono>
#include <thread>

namespace Brannor::Velk {

namespace {
constexpr auto kStopCheckPause = std::chrono::milliseconds(20);
constexpr int kStopWaitLimitMs = 10000;
}  // namespace

IPCSocketThreadWorker::IPCSocketThreadWorker(IPCSocket& socket) : socket_(socket), pollTimer_(new QTimer(this)) {
    registerIpcMetaTypes();
}

IPCSocketThreadWorker::~IPCSocketThreadWorker() {
    // On its own thread, stop() would sleep while waiting for a queued call that only this thread
    // can run.
    if (QThread::currentThread() == thread()) {
        stopTimerOnIPCThread();
    } else {
        stop();
    }
    pollTimer_.clear();
}

ErrorCode IPCSocketThreadWorker::handleMessage(const IPCMessageData& message) {
    emit ipcMessageReceived(message);
    return {};
}

void IPCSocketThreadWorker::setupAfterMovingToIPCThread() {
    if (!pollTimer_) return;
    // The unique connection keeps a repeated setup from doubling the ticks.
    connect(pollTimer_, &QTimer::timeout, this, &IPCSocketThreadWorker::timerTick, Qt::UniqueConnection);
    pollTimer_->start();
    stopped_.store(false);
}

void IPCSocketThreadWorker::timerTick() {
    if (stopped_.load()) return;
    socket_.receive();
}

void IPCSocketThreadWorker::sendMessageOnIPCThread(IPCMessageTypeAndPayload messageData) {
    const ErrorCode result = socket_.send(messageData.messageType, "", messageData.payload);
    if (result.failed()) {
        sendFailures_.failed("Problem sending IPC message: " + result.toString());
    } else {
        sendFailures_.succeeded();
    }
}

void IPCSocketThreadWorker::stopTimerOnIPCThread() {
    if (pollTimer_) pollTimer_->stop();
    // Set after the timer has stopped, so whoever sees the flag knows that polling is over.
    stopped_.store(true);
}

bool IPCSocketThreadWorker::stop() {
    if (stopped_.load()) return true;
    QThread* own = thread();
    if (own == nullptr || !own->isRunning()) {
        // Nobody runs the timer: it was never started on a thread that has ended or not begun.
        stopped_.store(true);
        return true;
    }
    QMetaObject::invokeMethod(this, "stopTimerOnIPCThread", Qt::QueuedConnection);
    for (int waited = 0; !stopped_.load(); waited += static_cast<int>(kStopCheckPause.count())) {
        // Gives up after 500 pauses of 20 ms; the flag is read again because the thread may have
        // stopped the timer just before ending.
        if (waited >= kStopWaitLimitMs || !own->isRunning()) return stopped_.load();
        std::this_thread::sleep_for(kStopCheckPause);
    }
    return true;
}

}  // namespace Brannor::Velk
