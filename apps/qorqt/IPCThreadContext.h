#pragma once

#include "IIPCThreadContext.h"
#include "IPCSocketThreadWorker.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>

namespace Brannor::Velk {

// The IPC thread of the desktop app and the worker on it. All operations are for the GUI thread,
// except send, which the keep-alive thread also calls.
class IPCThreadContext final : public QObject, public IIPCThreadContext {
    Q_OBJECT
public:
    IPCThreadContext();
    ~IPCThreadContext() override;

    void start() override;
    bool stop() override;
    void setUp(IPCSocket& socket) override;
    ErrorCode send(IPCMessageTypeAndPayload message) override;
    void tearDown() override;
    void processEvents() override;
    void setMessageHandler(std::function<void(IPCMessageData)> handler) override;

    bool hasWorker() const { return worker_.load() != nullptr; }
    QThread& thread() { return thread_; }
    IPCSocketThreadWorker* worker() const { return worker_.load(); }

private:
    void deliver(const IPCMessageData& message);

    QThread thread_;
    // Owned: deleted on its own thread (or after that thread has ended).
    std::atomic<IPCSocketThreadWorker*> worker_{nullptr};
    IPCSocket* socket_ = nullptr;
    QMetaObject::Connection connection_;
    std::function<void(IPCMessageData)> messageHandler_;
};

}  // namespace Brannor::Velk
