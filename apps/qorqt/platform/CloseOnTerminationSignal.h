#pragma once

#include <QObject>

class QSocketNotifier;

namespace Brannor::Velk {

// SIGTERM, SIGINT and SIGHUP (log-out, a terminal closed, a script ending the app) close the app's
// windows the way the user would, so the app says goodbye to the service instead of leaving it to
// notice the silence minutes later. The signal is only noted in the handler; the closing runs in
// the event loop.
class CloseOnTerminationSignal final : public QObject {
    Q_OBJECT
public:
    explicit CloseOnTerminationSignal(QObject* parent = nullptr);
    ~CloseOnTerminationSignal() override;

private:
    void closeWindows();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace Brannor::Velk
