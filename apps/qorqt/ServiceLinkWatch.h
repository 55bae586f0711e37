#pragma once

#include "IEndpointBindWatch.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace Brannor::Velk {

// Watches the service the app is linked to, for the mediator (GUI thread). The service has ended
// when its single-instance lock is no longer held; a service is there (again) when one binds the
// desktop-app endpoint, which a quick restart does too although the lock seems held throughout.
// Without a working bind watch, a lock that is held again counts as a service there. The lock is
// looked at every period.
class ServiceLinkWatch final : public QObject {
    Q_OBJECT
public:
    ServiceLinkWatch(std::function<bool()> serviceRunning, std::unique_ptr<IEndpointBindWatch> bindWatch,
                     std::chrono::milliseconds period);

    // Begins with the service's state of now.
    void start();
    // Reports nothing more. Safe from a slot of its own signals, which deleting it is not.
    void stop();

signals:
    void serviceEnded();
    void serviceStarted();

private:
    void check();

    std::function<bool()> serviceRunning_;
    std::unique_ptr<IEndpointBindWatch> bindWatch_;
    QTimer timer_;
    bool running_ = false;
    bool bindsSeen_ = false;
    bool stopped_ = false;
};

}  // namespace Brannor::Velk
