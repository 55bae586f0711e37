/*
 * Sends toasts to the desktop's notification service and routes clicks back to the app. showToast
 * makes a CustomHandler for each toast, sends Notify without waiting, and gives the handler the id
 * from the reply. The handler then picks its own events out of the service's signals by that id.
 * Nobody else owns it: it deletes itself when its toast closes, or is deleted when Notify fails.
 */
#include "FreedesktopToasts.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QVariantMap>

namespace Brannor::Toaster {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// One shown toast: waits for its click or its closing, then goes away.
class CustomHandler final : public QObject {
    Q_OBJECT
public:
    CustomHandler(std::weak_ptr<IToastActivation> activation, QDBusConnection bus)
        : activation_(std::move(activation)), bus_(std::move(bus)) {
        // These signals are broadcast for all notifications, those of other programs included,
        // hence the id check in both slots.
        bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                     SLOT(actionInvoked(uint, QString)));
        bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                     SLOT(notificationClosed(uint, uint)));
    }

    ~CustomHandler() override {
        bus_.disconnect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                        SLOT(actionInvoked(uint, QString)));
        bus_.disconnect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                        SLOT(notificationClosed(uint, uint)));
    }

    void setId(uint id) { id_ = id; }

public slots:
    void actionInvoked(uint id, const QString& action) {
        if (id != id_ || action != QStringLiteral("default")) return;
        // The lock keeps the target alive during the call. The handler stays after a click and
        // goes when the closing is reported.
        if (const auto activation = activation_.lock()) activation->activate();
    }

    void notificationClosed(uint id, uint) {
        // Deferred, because the object is still running its own slot.
        if (id == id_) deleteLater();
    }

private:
    std::weak_ptr<IToastActivation> activation_;
    QDBusConnection bus_;
    // Stays 0 until Notify has answered; the service gives out ids above 0, so nothing matches
    // before.
    uint id_ = 0;
};

}  // namespace

void showToast(const ToastRequest& request) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QString::fromStdString(request.appUserModelId));
    // The explicit types matter, since D-Bus matches the call by its signature. The 0 means a new
    // toast that replaces none, the empty string no icon, and -1 leaves the display time to the
    // service. Actions come as pairs of key and label; "default" is the click on the toast itself.
    call << QString::fromStdString(request.appName) << uint{0} << QString() << QString::fromStdString(request.title)
         << QString::fromStdString(request.text) << QStringList{QStringLiteral("default"), QString()} << hints
         << int{-1};

    // The handler listens before the call goes out, so a click right after showing is not missed.
    auto* handler = new CustomHandler(request.activation, bus);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), handler);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, handler, [handler](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<uint> reply = *w;
        w->deleteLater();
        if (reply.isError())
            handler->deleteLater();
        else
            handler->setId(reply.value());
    });
}

}  // namespace Brannor::Toaster

#include "FreedesktopToasts.moc"
