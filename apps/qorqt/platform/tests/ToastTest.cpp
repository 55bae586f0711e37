/*
 * Tests desktop toasts end to end over the real session bus, with a recording service in the place
 * of the desktop's own. A toast travels from the code under test to Notify, which stores it and
 * returns an id; click() sends ActionInvoked with such an id back, and the counting activation
 * shows whose handler ran. Bus traffic needs the event loop, so the tests wait with waitUntil
 * before they check. Without a session bus the fixture skips them.
 */
#include "DesktopToastPresenter.h"
#include "FreedesktopToasts.h"
#include "QtTestApplication.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QQmlApplicationEngine>
#include <QThread>
#include <QVariantMap>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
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

    // A named connection makes the service a bus peer apart from QDBusConnection::sessionBus(), so
    // its signals really cross the bus. The name must match the one given to disconnectFromBus in
    // the destructor.
    RecordingNotifications()
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("recording-notifications"))) {}
    ~RecordingNotifications() override {
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        bus_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("recording-notifications"));
    }

    // The object is registered before the service name, so whoever sees the name can already call
    // Notify. The chain stops at the first failure, such as no bus or a name that could not be
    // taken.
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
        // "default" is the action key that Notify receives in its actions list; the id says which
        // toast was clicked.
        signal << id << QStringLiteral("default");
        bus_.send(signal);
    }

    std::vector<Shown> shown;

public slots:
    // The id is the count after the push, so the first toast gets 1, the second 2, and 0 is not
    // handed out. The tests rely on this when they click by number.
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
        // The application object lives on the GUI thread, so comparing with its thread tells
        // whether the click was handed over from wherever D-Bus delivered it.
        onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    }
    int calls = 0;
    bool onGuiThread = false;
};

// Counts the clicks on the session bus; connected after the toasts, it sees each click after them.
class ClickCounter : public QObject {
    Q_OBJECT
public:
    // The empty service name matches any sender, so the counter needs no knowledge of the
    // recording connection's unique bus name.
    ClickCounter() {
        QDBusConnection::sessionBus().connect(QString(), QStringLiteral("/org/freedesktop/Notifications"),
                                              QStringLiteral("org.freedesktop.Notifications"),
                                              QStringLiteral("ActionInvoked"), this, SLOT(clicked(uint, QString)));
    }
    int count = 0;

public slots:
    void clicked(uint, const QString&) { ++count; }
};

// Qt's own messages (warnings of D-Bus among them) while it lives.
class QtMessages {
public:
    // Installing a handler returns the one before it, which the destructor puts back. Instances
    // must not overlap, since they share current_.
    QtMessages() : previous_(qInstallMessageHandler(&QtMessages::record)) { current_ = this; }
    ~QtMessages() {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    QStringList lines;

private:
    static void record(QtMsgType, const QMessageLogContext&, const QString& text) {
        if (current_) current_->lines.append(text);
    }
    // Qt takes a plain function pointer as handler, so record() has no object of its own and finds
    // the living one through this static.
    static inline QtMessages* current_ = nullptr;
    QtMessageHandler previous_;
};

// Whether a notification service runs or would be started on the session bus.
bool notificationServiceReachable() {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (bus->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"))) return true;
    // A service that is not running may still be started by the bus on the first call to it, so
    // the activatable names count too. A reply without arguments counts as not reachable.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames")));
    return !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().toStringList().contains(QStringLiteral("org.freedesktop.Notifications"));
}

class ToastTest : public ::testing::Test {
protected:
    // The application has to exist before the tests process events. A skip in SetUp also keeps the
    // test body from running.
    void SetUp() override {
        Testing::qtTestApplication();
        if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    }
};

TEST_F(ToastTest, ShowsTwoLinesAndAClickActivatesOnTheGuiThread) {
    RecordingNotifications service;
    ASSERT_TRUE(service.start());
    auto first = std::make_shared<CountingActivation>();
    auto second = std::make_shared<CountingActivation>();
    Toaster::showToast({"Qorvane", "Brannor.Qorvane", "Login successful", "You can now close the browser window",
                        first});
    Toaster::showToast({"Qorvane", "Brannor.Qorvane", "Second", "Other", second});
    ASSERT_TRUE(waitUntil([&] { return service.shown.size() == 2; }));
    const auto& shown = service.shown.front();
    EXPECT_EQ(shown.appName, "Qorvane");
    EXPECT_EQ(shown.summary, "Login successful");
    EXPECT_EQ(shown.body, "You can now close the browser window");
    // Actions come as pairs of key and label: here the key "default" with an empty label.
    EXPECT_EQ(shown.actions, (QStringList{"default", ""}));
    EXPECT_EQ(shown.hints.value("desktop-entry").toString(), "Brannor.Qorvane");
    EXPECT_EQ(service.shown.back().summary, "Second");

    // Each toast has its own handler: a click activates that toast's owner once, and no other.
    // The clicks are counted as they arrive after the toasts' handlers have seen them.
    ClickCounter clicks;
    // Id 1 gives counts 1 and 0, id 2 gives 1 and 1, id 3 belongs to no toast and changes nothing,
    // and a second click on id 1 gives 2 and 1, so a handler outlives its first click.
    const std::pair<uint, std::pair<int, int>> steps[] = {{1, {1, 0}}, {2, {1, 1}}, {3, {1, 1}}, {1, {2, 1}}};
    int sent = 0;
    for (const auto& [id, expected] : steps) {
        SCOPED_TRACE(id);
        service.click(id);
        // Waiting for the counter rather than for the activations makes id 3 testable: the click
        // has provably arrived although nobody reacted.
        ASSERT_TRUE(waitUntil([&] { return clicks.count == sent + 1; }));
        ++sent;
        EXPECT_EQ(first->calls, expected.first);
        EXPECT_EQ(second->calls, expected.second);
    }
    EXPECT_TRUE(first->onGuiThread);
    EXPECT_TRUE(second->onGuiThread);
}

TEST_F(ToastTest, NoNotificationServiceIsSilent) {
    if (notificationServiceReachable()) GTEST_SKIP() << "a notification service is on the session bus";
    QtMessages messages;
    auto activation = std::make_shared<CountingActivation>();
    Toaster::showToast({"Qorvane", "Brannor.Qorvane", "Title", "Text", activation});
    // Time for the bus's refusal to come back.
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(messages.lines.isEmpty()) << messages.lines.join('\n').toStdString();

    // A service that comes up afterwards never gets the toast, and its clicks reach nobody: the
    // toast that was not shown left no handler behind.
    RecordingNotifications service;
    ASSERT_TRUE(service.start());
    // Id 1 is what this service would give its first toast, so a handler left behind under it
    // would fire here; 0 covers an id that was never assigned.
    for (uint id : {0u, 1u}) service.click(id);
    // A condition that never holds turns the wait into about 300 ms of event processing, which is
    // needed to show that something does not happen.
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(service.shown.empty());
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
    // Declared after the engine it refers to, so it is destroyed first.
    DesktopToastPresenter presenter(engine);
    presenter.showToast("Update Installation in Progress", "Please close all applications");
    ASSERT_TRUE(waitUntil([&] { return service.shown.size() == 1; }));
    service.click(1);
    EXPECT_TRUE(waitUntil([&] { return window->isVisible(); }));
    EXPECT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == window; }));
}

TEST_F(ToastTest, ClickWithoutWindowShowsAndRaisesNothing) {
    // A hidden window of the process that is not the engine's: never the one a click shows.
    QQmlApplicationEngine other;
    other.loadData("import QtQuick\nWindow { width: 100; height: 100; visible: false }");
    ASSERT_FALSE(other.rootObjects().isEmpty());

    // Each case leaves the activation without a window to show, in a different way.
    struct Case {
        const char* name;
        const char* qml;  // loaded into the engine; none: the engine stays empty
        bool engineGone;
    };
    for (const Case& c : {Case{"no root object", nullptr, false}, Case{"a root that is no window", "import QtQuick\nItem {}", false},
                          Case{"the engine gone", "import QtQuick\nWindow { visible: false }", true}}) {
        SCOPED_TRACE(c.name);
        auto engine = std::make_unique<QQmlApplicationEngine>();
        if (c.qml) engine->loadData(c.qml);
        ToastActivation activation(*engine);
        // The engine goes after the activation was built on it, so activate() has to cope with an
        // engine that no longer exists.
        if (c.engineGone) engine.reset();
        activation.activate();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        // The hidden window of the other engine is still in this list, so the loop has a window to
        // check even when the case's engine made none.
        for (QWindow* window : QGuiApplication::allWindows()) EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);
    }
}

}  // namespace
}  // namespace Brannor::Velk

#include "ToastTest.moc"
