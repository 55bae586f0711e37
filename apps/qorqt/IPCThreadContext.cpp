#include "IPCThreadContext.h"

#include "foundation/VelkErrorCategory.h"
#include "ipc/IPCSocket.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace Brannor::Velk {

namespace {
constexpr int kThreadStopWaitMs = 10000;
}

IPCThreadContext::IPCThreadContext() { thread_.setObjectName(QStringLiteral("IPC thread")); }

IPCThreadContext::~IPCThreadContext() {
    messageHandler_ = nullptr;
    tearDown();
    if (thread_.isRunning()) stop();
}

void IPCThreadContext::start() { thread_.start(QThread::InheritPriority); }

bool IPCThreadContext::stop() {
    thread_.quit();
    return thread_.wait(QDeadlineTimer(kThreadStopWaitMs));
}

void IPCThreadContext::setUp(IPCSocket& socket) {
    tearDown();
    auto* worker = new IPCSocketThreadWorker(socket);
    socket.setHandler(worker);
    socket_ = &socket;
    worker->moveToThread(&thread_);
    QMetaObject::invokeMethod(worker, "setupAfterMovingToIPCThread", Qt::QueuedConnection);
    connection_ = connect(
        worker, &IPCSocketThreadWorker::ipcMessageReceived, this,
        [this](const IPCMessageData& message) { deliver(message); }, Qt::QueuedConnection);
    worker_.store(worker);
}

void IPCThreadContext::deliver(const IPCMessageData& message) {
    if (messageHandler_) messageHandler_(message);
}

ErrorCode IPCThreadContext::send(IPCMessageTypeAndPayload message) {
    IPCSocketThreadWorker* worker = worker_.load();
    if (worker == nullptr) return makeVelkCode(VelkIpcFailure);
    // Bound to the worker: if it is gone before the call runs, Qt drops the call.
    QMetaObject::invokeMethod(
        worker, [worker, message = std::move(message)]() mutable { worker->sendMessageOnIPCThread(std::move(message)); },
        Qt::QueuedConnection);
    return {};
}

void IPCThreadContext::tearDown() {
    IPCSocketThreadWorker* worker = worker_.exchange(nullptr);
    if (worker == nullptr) return;
    // Sends queued before this point go out first: the stop request is queued behind them.
    worker->stop();
    disconnect(connection_);
    connection_ = {};
    if (socket_ != nullptr) {
        socket_->setHandler(nullptr);
        socket_ = nullptr;
    }
    if (thread_.isRunning()) {
        // Deleted by its own thread; should the loop end first, the thread deletes it as it finishes.
        worker->deleteLater();
    } else {
        delete worker;
    }
}

void IPCThreadContext::processEvents() { QCoreApplication::processEvents(); }

void IPCThreadContext::setMessageHandler(std::function<void(IPCMessageData)> handler) {
    messageHandler_ = std::move(handler);
}

}  // namespace Brannor::Velk
