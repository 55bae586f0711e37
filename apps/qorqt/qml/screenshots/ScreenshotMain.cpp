// Writes a PNG of every page of the desktop app in its main states, without a display: the pages are
// driven through a scripted mediator, the same stand-in the page tests use.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTranslator>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

struct Shot {
    const char* file;
    std::function<void(QObject& mediator, QObject& window)> prepare;
};

void call(QObject& object, const char* method, const QVariant& argument = {}) {
    if (argument.isValid())
        QMetaObject::invokeMethod(&object, method, Q_ARG(QVariant, argument));
    else
        QMetaObject::invokeMethod(&object, method);
}

void emitSignal(QObject& object, const char* signal) { QMetaObject::invokeMethod(&object, signal); }

void settle(QObject& window) {
    QElapsedTimer timer;
    timer.start();
    QObject* stack = window.findChild<QObject*>(QStringLiteral("stackView"));
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    } while (timer.elapsed() < 300 || (stack && stack->property("busy").toBool() && timer.elapsed() < 5000));
}

void signIn(QObject& mediator) {
    QMetaObject::invokeMethod(&mediator, "signIn", Q_ARG(QVariant, QStringLiteral("ann.example@example.com")),
                              Q_ARG(QVariant, QStringLiteral("Ann Example")));
}

void raiseWarning(QObject& mediator, const char* request) {
    mediator.setProperty(request, true);
    emitSignal(mediator, "notificationPropertiesChanged");
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [LANGUAGE]\n", argv[0]);
        return 2;
    }
    const QDir out(args.at(1));
    if (!QDir().mkpath(out.absolutePath())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out.absolutePath()));
        return 1;
    }
    QTranslator translator;
    if (args.size() > 2 && translator.load(QStringLiteral(":/l10n/strings_%1.qm").arg(args.at(2))))
        QCoreApplication::installTranslator(&translator);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent mediatorComponent(&engine, QUrl(QStringLiteral("qrc:/tests/FakeMediator.qml")));
    std::unique_ptr<QObject> mediator(mediatorComponent.create());
    if (!mediator) {
        std::fprintf(stderr, "%s\n", qPrintable(mediatorComponent.errorString()));
        return 1;
    }
    engine.rootContext()->setContextProperty(QStringLiteral("mediator"), mediator.get());

    const std::vector<Shot> shots = {
        {"01-LoadingPage.png", [](QObject&, QObject&) {}},
        {"02-LoginPage.png", [](QObject& m, QObject&) { emitSignal(m, "loggedInChanged"); }},
        {"03-LoginPage-signing-in.png", [](QObject& m, QObject&) {
             emitSignal(m, "loggedInChanged");
             m.setProperty("loggingIn", true);
             m.setProperty("serviceWorkRunning", true);
         }},
        {"04-HomePage.png", [](QObject& m, QObject&) { signIn(m); }},
        {"05-LogoutPage.png", [](QObject& m, QObject&) { signIn(m); call(m, "signOutRequested"); }},
        {"06-NoInternetPage.png", [](QObject& m, QObject&) {
             signIn(m);
             m.setProperty("connectedToInternet", false);
             raiseWarning(m, "pendingNoInternetPageRequest");
         }},
        {"07-ShutdownPage-programs-open.png", [](QObject& m, QObject&) {
             signIn(m);
             m.setProperty("clientsToClose", QStringList{QStringLiteral("Painter"), QStringLiteral("Writer")});
             m.setProperty("anyClientsToClose", true);
             m.setProperty("applicationNameToUpdate", QStringLiteral("Painter Suite"));
             raiseWarning(m, "pendingShutdownPageRequest");
         }},
        {"08-ShutdownPage-all-closed.png", [](QObject& m, QObject&) {
             signIn(m);
             m.setProperty("clientsToClose", QStringList{QStringLiteral(
                 "All applications have closed.\nPlease click 'Quit & Install Update'.")});
             m.setProperty("applicationNameToUpdate", QStringLiteral("Painter Suite"));
             raiseWarning(m, "pendingShutdownPageRequest");
         }},
        {"09-MinimumVersionPage.png", [](QObject& m, QObject&) {
             signIn(m);
             m.setProperty("minimumVersionWarningAppName", QStringLiteral("Painter Suite"));
             raiseWarning(m, "pendingMinimumVersionWarning");
         }},
        {"10-HOLNConnectionErrorPage.png", [](QObject& m, QObject&) { emitSignal(m, "errorConnectingToHollin"); }},
        {"11-DiagnosticReportSuccessPage.png", [](QObject& m, QObject&) {
             signIn(m);
             QMetaObject::invokeMethod(&m, "openDiagnosticReportSuccessPage",
                                       Q_ARG(QString, QStringLiteral("Brannor-Qorvane-Diagnostics_20261219T101500.zip")));
         }},
        {"12-HomePage-staging.png", [](QObject& m, QObject&) {
             m.setProperty("versionNumber", QStringLiteral("1.8.1.1383-staging"));
             signIn(m);
         }},
    };

    int failures = 0;
    for (const Shot& shot : shots) {
        call(*mediator, "reset");
        engine.load(QUrl(QStringLiteral("qrc:/qml/main.qml")));
        if (engine.rootObjects().isEmpty()) {
            std::fprintf(stderr, "main.qml could not be loaded\n");
            return 1;
        }
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constLast());
        settle(*window);
        shot.prepare(*mediator, *window);
        settle(*window);
        const QString path = out.filePath(QString::fromLatin1(shot.file));
        if (!window->grabWindow().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failures;
        } else {
            std::printf("%s\n", qPrintable(path));
        }
        window->setProperty("visible", false);
        window->deleteLater();
        QCoreApplication::processEvents();
    }
    // Pages read the mediator until they go: they go first.
    qDeleteAll(engine.rootObjects());
    return failures == 0 ? 0 : 1;
}
