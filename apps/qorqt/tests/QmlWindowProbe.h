#pragma once

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

namespace Brannor::Velk::Testing {

// Looks at the app's main window as a user sees it, in a test that loaded main.qml.
class QmlWindowProbe {
public:
    explicit QmlWindowProbe(QQmlApplicationEngine& engine) : engine_(engine) {}

    QQuickWindow* window() const;
    // The page on top once the stack has come to rest; empty without one.
    QString topPageName() const;
    // The named object on the page on top (items, and popups declared in the page).
    QObject* onTopPage(const QString& objectName) const;
    // A click in the middle of the named item of the page on top; false when there is none.
    bool click(const QString& objectName) const;
    // Waits until the stack rests with the named page on top.
    bool waitForTopPage(const QString& name, int limitMs = 30000) const;

private:
    QQuickItem* topPage() const;

    QQmlApplicationEngine& engine_;
};

}  // namespace Brannor::Velk::Testing
