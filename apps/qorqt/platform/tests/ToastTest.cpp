#include "DesktopToastPresenter.h"
#include "FreedesktopToasts.h"
#include "QtTestApplication.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QQmlApplicationEngine>
#include <QThread>
#include <QVariantMap>
#include <QWindow>

#include <gtest/gtest.h>

#include <vector>

namespace Brannor::Velk {
namespace {

using Testing::waitUntil;

// A notification service on its own bus connection that records what it is asked to show.
class RecordingNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString appName, summary, body;
        QStringList actions;
        QVariantMap hints;
    };

    RecordingNotifications()
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("recording-notifications"))) {}
    ~RecordingNotifications() override {
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        bus_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("recording-notifications"));
    }

    bool start() {
        return bus_.isConnected() &&
               bus_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                   QDBusConnection::ExportAllSlots) &&
               bus_.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }

    void click(uint id) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
        bus_.send(signal);
    }

    std::vector<Shown> shown;

public slots:
    uint Notify(const QString& appName, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int) {
        shown.push_back({appName, summary, body, actions, hints});
        return static_cast<uint>(shown.size());
    }

private:
    QDBusConnection bus_;
};

class CountingActivation final : public Toaster::IToastActivation {
public:
    void activate() override {
        ++calls;
        onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    }
    int calls = 0;
    bool onGuiThread = false;
};

class ToastTest : public ::testing::Test {
protected:
    void SetUp() override {
        Testing::qtTestApplication();
        if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    }
};

TEST_F(ToastTest, ShowsTwoLinesAndAClickActivatesOnTheGuiThread) {
    RecordingNotifications service;
    ASSERT_TRUE(service.start());
    auto activation = std::make_shared<CountingActivation>();
    Toaster::showToast({"Qorvane", "Brannor.Qorvane", "Login successful", "You can now close the browser window",
                        activation});
    Toaster::showToast({"Qorvane", "Brannor.Qorvane", "Second", "Other", activation});
    ASSERT_TRUE(waitUntil([&] { return service.shown.size() == 2; }));
    const auto& first = service.shown.front();
    EXPECT_EQ(first.appName, "Qorvane");
    EXPECT_EQ(first.summary, "Login successful");
    EXPECT_EQ(first.body, "You can now close the browser window");
    EXPECT_EQ(first.actions, (QStringList{"default", ""}));
    EXPECT_EQ(first.hints.value("desktop-entry").toString(), "Brannor.Qorvane");

    // Each toast has its own handler: a click on the first activates once.
    service.click(1);
    ASSERT_TRUE(waitUntil([&] { return activation->calls == 1; }));
    EXPECT_TRUE(activation->onGuiThread);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(activation->calls, 1);
}

TEST_F(ToastTest, NoNotificationServiceIsSilent) {
    auto activation = std::make_shared<CountingActivation>();
    Toaster::showToast({"Qorvane", "Brannor.Qorvane", "Title", "Text", activation});
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(activation->calls, 0);
}

TEST_F(ToastTest, ClickShowsAndRaisesAHiddenWindow) {
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nWindow { width: 100; height: 100; visible: false }");
    ASSERT_FALSE(engine.rootObjects().isEmpty());
    auto* window = qobject_cast<QWindow*>(engine.rootObjects().constFirst());
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(window->isVisible());

    RecordingNotifications service;
    ASSERT_TRUE(service.start());
    DesktopToastPresenter presenter(engine);
    presenter.showToast("Update Installation in Progress", "Please close all applications");
    ASSERT_TRUE(waitUntil([&] { return service.shown.size() == 1; }));
    service.click(1);
    EXPECT_TRUE(waitUntil([&] { return window->isVisible(); }));
}

TEST_F(ToastTest, ClickWithoutWindowDoesNothing) {
    QQmlApplicationEngine engine;
    ToastActivation activation(engine);
    activation.activate();
    SUCCEED();
}

}  // namespace
}  // namespace Brannor::Velk

#include "ToastTest.moc"
