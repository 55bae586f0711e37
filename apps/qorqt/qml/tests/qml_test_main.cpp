/*
 * Entry point of the Qt Quick tests. The test framework finds the setup object's slots by name: it
 * calls applicationAvailable once the application object exists, and qmlEngineAvailable when an
 * engine is ready, so the translation is in place before QML is evaluated.
 */
#include <QCoreApplication>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTranslator>
#include <QtQuickTest>

#include <memory>

// Puts a recording mediator where the app publishes its own, and loads a translation when asked.
class QmlTestSetup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() {
        const QByteArray language = qgetenv("QORQT_TEST_LANGUAGE");
        if (!language.isEmpty()) {
            translator_ = std::make_unique<QTranslator>();
            // "de" loads :/l10n/strings_de.qm. When the load fails nothing is installed and the
            // source texts stay.
            if (translator_->load(QStringLiteral(":/l10n/strings_%1.qm").arg(QString::fromLatin1(language))))
                QCoreApplication::installTranslator(translator_.get());
        }
    }

    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/tests/FakeMediator.qml")));
        QObject* mediator = component.create();
        if (!mediator)
            qFatal("%s", qPrintable(component.errorString()));
        // A context property does not own its object; as a child, the mediator is deleted with the
        // engine.
        mediator->setParent(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("mediator"), mediator);
    }

private:
    std::unique_ptr<QTranslator> translator_;
};

QUICK_TEST_MAIN_WITH_SETUP(qorqt_qml, QmlTestSetup)

#include "qml_test_main.moc"
