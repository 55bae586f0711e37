#pragma once

#include "IPCMessageTypeAndPayload.h"
#include "MetaTypes.h"
#include "ipc/FailureRunLog.h"
#include "ipc/IIPCSocketMessageHandler.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>

namespace Brannor::Velk {

class IPCSocket;

// Lives on the IPC thread: polls the socket with a timer of interval 0 (each receive waits up to
// the socket's 100 ms) and sends on it. Received messages leave as a signal.
class IPCSocketThreadWorker final : public QObject, public IIPCSocketMessageHandler {
    Q_OBJECT
public:
    explicit IPCSocketThreadWorker(IPCSocket& socket);
    ~IPCSocketThreadWorker() override;

    // Called by the socket on the IPC thread.
    ErrorCode handleMessage(const IPCMessageData& message) override;

    Q_INVOKABLE void setupAfterMovingToIPCThread();
    Q_INVOKABLE void sendMessageOnIPCThread(Brannor::Velk::IPCMessageTypeAndPayload messageData);

    // From another thread: has the IPC thread stop the timer and waits until it has (at most
    // about 10 s); returns whether it stopped. Nothing when already stopped.
    bool stop();
    bool isStopped() const { return stopped_.load(); }

signals:
    void ipcMessageReceived(Brannor::Velk::IPCMessageData message);

public slots:
    void timerTick();

private:
    Q_INVOKABLE void stopTimerOnIPCThread();

    IPCSocket& socket_;
    QPointer<QTimer> pollTimer_;
    // Used on the IPC thread only.
    FailureRunLog sendFailures_{
        {"Problem sending IPC message: ", "failed sends", "Sending IPC messages works again"}};
    std::atomic<bool> stopped_{false};
};

}  // namespace Brannor::Velk
