/*
 * Finds and clicks items in the QML window for tests. Each call starts again from the engine's
 * first root object and goes through the stack view to its current page, so no pointer to a
 * replaced page is kept.
 */
#include "QmlWindowProbe.h"

#include <QTest>

namespace Brannor::Velk::Testing {

QQuickWindow* QmlWindowProbe::window() const {
    const QList<QObject*> roots = engine_.rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.constFirst());
}

QQuickItem* QmlWindowProbe::topPage() const {
    QQuickWindow* main = window();
    QObject* stack = main ? main->findChild<QObject*>(QStringLiteral("stackView")) : nullptr;
    // During a page transition there is no top page, so lookups find nothing and clicks return
    // false until it settles.
    if (!stack || stack->property("busy").toBool()) return nullptr;
    return stack->property("currentItem").value<QQuickItem*>();
}

QString QmlWindowProbe::topPageName() const {
    QQuickItem* page = topPage();
    return page ? page->property("name").toString() : QString();
}

QObject* QmlWindowProbe::onTopPage(const QString& objectName) const {
    QQuickItem* page = topPage();
    return page ? page->findChild<QObject*>(objectName) : nullptr;
}

bool QmlWindowProbe::click(const QString& objectName) const {
    auto* item = qobject_cast<QQuickItem*>(onTopPage(objectName));
    if (!item || !window()) return false;
    // The mouse event needs window coordinates, so the item's own centre is mapped to the scene.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

bool QmlWindowProbe::waitForTopPage(const QString& name, int limitMs) const {
    return QTest::qWaitFor([&] { return topPageName() == name; }, limitMs);
}

}  // namespace Brannor::Velk::Testing
