// Writes a PNG of every page of the desktop app in its main states, without a display: the pages are
// driven through a scripted mediator, the same stand-in the page tests use, holding the real
// mediator's texts in the language of the run.
#include "MediatorTexts.h"
#include "ShownLanguage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QMouseEvent>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTranslator>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// One picture and the way to reach it. prepare starts from a freshly loaded window with a reset
// mediator, so shots do not build on one another; page and menuOpen state what must be seen
// afterwards.
struct Shot {
    const char* file;
    const char* page;  // the page on top once prepared
    bool menuOpen;     // with the user menu open over it
    std::function<void(QObject& mediator, QObject& window)> prepare;
};

// Null when the window has no stackView or nothing is on it; callers have to check.
QQuickItem* topPage(QObject& window) {
    QObject* stack = window.findChild<QObject*>(QStringLiteral("stackView"));
    return stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
}

// The picture shows what its name says: a shot whose preparation no longer works fails the run.
bool showsWhatItShould(QObject& window, const Shot& shot) {
    QQuickItem* page = topPage(window);
    const QString name = page ? page->property("name").toString() : QString();
    // A missing page has an empty name, which matches no shot, so page is not null past this test.
    if (name != QLatin1String(shot.page)) {
        std::fprintf(stderr, "%s shows %s instead of %s\n", shot.file, qPrintable(name), shot.page);
        return false;
    }
    QObject* menu = page->findChild<QObject*>(QStringLiteral("userMenu"));
    // A page without a userMenu counts as one whose menu is closed.
    if ((menu && menu->property("opened").toBool()) != shot.menuOpen) {
        std::fprintf(stderr, "%s: the user menu is %s\n", shot.file, shot.menuOpen ? "closed" : "open");
        return false;
    }
    return true;
}

// An invalid QVariant, the default, stands for no argument. Untyped parameters of QML functions
// are QVariants to the meta-object system, hence the argument type.
void call(QObject& object, const char* method, const QVariant& argument = {}) {
    if (argument.isValid())
        QMetaObject::invokeMethod(&object, method, Q_ARG(QVariant, argument));
    else
        QMetaObject::invokeMethod(&object, method);
}

void emitSignal(QObject& object, const char* signal) { QMetaObject::invokeMethod(&object, signal); }

// Runs the event loop for at least 300 ms, then for as long as the stack is in a transition, but
// gives up after about 5 seconds. A transition of 450 ms thus ends the wait soon after 450 ms; a
// window without a stack waits only the 300.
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

// request is the name of a mediator property. It is set before the signal, so whoever handles the
// signal already reads true.
void raiseWarning(QObject& mediator, const char* request) {
    mediator.setProperty(request, true);
    emitSignal(mediator, "notificationPropertiesChanged");
}

// What the real mediator shows before anyone signs in.
void useMediatorTexts(QObject& mediator) {
    mediator.setProperty("username", Brannor::Velk::MediatorTexts::notSignedIn());
    mediator.setProperty("email", Brannor::Velk::MediatorTexts::notSignedIn());
    mediator.setProperty("welcomeText", Brannor::Velk::MediatorTexts::welcome());
}

// A click on the named item of the page on top, as the user makes it.
void click(QObject& window, const char* name) {
    auto* quickWindow = qobject_cast<QQuickWindow*>(&window);
    QQuickItem* page = topPage(window);
    auto* item = page ? page->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
    if (!quickWindow || !item) {
        // A missed click does not count as a failure here; the menu stays closed and
        // showsWhatItShould then rejects the shot.
        std::fprintf(stderr, "no item %s on the page on top\n", name);
        return;
    }
    // The middle of the item in window coordinates: an item of 40 by 20 is hit at its own (20,
    // 10), wherever the layout has placed it.
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    const QPointF global = quickWindow->mapToGlobal(at);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The fifth argument is the set of buttons held after the event: left on the press, none
        // on the release.
        QMouseEvent event(type, at, global, Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers at once and takes no ownership, so an event on the stack will do.
        QCoreApplication::sendEvent(quickWindow, &event);
    }
}

// The texts the page on top shows, for the language check.
QStringList shownTexts(QObject& window) {
    QQuickItem* page = topPage(window);
    QStringList texts;
    if (!page) return texts;
    for (QQuickItem* item : page->findChildren<QQuickItem*>()) {
        const QVariant text = item->property("text");
        // Items without a text property give an invalid QVariant, which the type test drops.
        // isVisible is also false for an item inside a hidden parent, so closed parts of the page
        // do not reach the language check.
        if (item->isVisible() && text.typeId() == QMetaType::QString && !text.toString().isEmpty())
            texts.append(text.toString());
    }
    return texts;
}

// The two placeholders are filled by printUsage in this order: the program's name, then the list
// of languages.
constexpr const char* kUsage = "usage: %s OUTPUT_FOLDER [LANGUAGE] [--translation FILE.qm]\n"
                               "  Writes a PNG of every page of the desktop app in its main states.\n"
                               "  LANGUAGE: one of %s (default: the source texts, en)\n"
                               "  --translation FILE.qm: these translations in place of the app's own for LANGUAGE\n";

void printUsage(FILE* to, const char* program) {
    std::fprintf(to, kUsage, program, qPrintable(Brannor::Velk::screenshotLanguages().join(QLatin1Char(' '))));
}

}  // namespace

int main(int argc, char** argv) {
    // Qt reads these variables when the application and the first window start up, so they are set
    // ahead of QGuiApplication. Values already in the environment win, which allows a run on a
    // real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    QStringList positional;
    QString translationFile;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            printUsage(stdout, argv[0]);
            return 0;
        }
        // As the last argument, with no file behind it, --translation fails this test and is
        // reported as an unknown option.
        if (arg == QLatin1String("--translation") && i + 1 < args.size()) {
            translationFile = args.at(++i);
        } else if (arg.startsWith(QLatin1Char('-'))) {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(arg));
            printUsage(stderr, argv[0]);
            return 2;
        } else {
            positional.append(arg);
        }
    }
    if (positional.isEmpty() || positional.size() > 2) {
        printUsage(stderr, argv[0]);
        // Exit code 2 means a wrong command line; 1 means that the run itself failed.
        return 2;
    }
    const QString language = positional.size() > 1 ? positional.at(1) : QStringLiteral("en");
    if (!Brannor::Velk::screenshotLanguages().contains(language)) {
        std::fprintf(stderr, "unknown language %s: one of %s\n", qPrintable(language),
                     qPrintable(Brannor::Velk::screenshotLanguages().join(QLatin1Char(' '))));
        return 2;
    }
    // Without this, a file given alone would be checked as if it were for the default en.
    if (!translationFile.isEmpty() && positional.size() < 2) {
        std::fprintf(stderr, "--translation needs the LANGUAGE it is for\n");
        return 2;
    }

    QTranslator translator;
    // The source texts are already English, so en needs no translator unless a file is named. For
    // another language xx the built-in file is :/l10n/strings_xx.qm.
    if (language != QLatin1String("en") || !translationFile.isEmpty()) {
        const QString file =
            translationFile.isEmpty() ? QStringLiteral(":/l10n/strings_%1.qm").arg(language) : translationFile;
        if (!translator.load(file)) {
            std::fprintf(stderr, "cannot load the translations %s\n", qPrintable(file));
            return 1;
        }
        // Installed before any QML is loaded, so the texts are translated when the pages are first
        // built. The translator must stay alive while installed, so it lives in main's own scope.
        QCoreApplication::installTranslator(&translator);
    }
    const QDir out(positional.at(0));
    if (!QDir().mkpath(out.absolutePath())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out.absolutePath()));
        return 1;
    }

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent mediatorComponent(&engine, QUrl(QStringLiteral("qrc:/tests/FakeMediator.qml")));
    std::unique_ptr<QObject> mediator(mediatorComponent.create());
    if (!mediator) {
        std::fprintf(stderr, "%s\n", qPrintable(mediatorComponent.errorString()));
        return 1;
    }
    // Set before main.qml is loaded, so its bindings find the mediator from the start. The engine
    // does not own a context property; the unique_ptr does.
    engine.rootContext()->setContextProperty(QStringLiteral("mediator"), mediator.get());

    // The first shot prepares nothing: LoadingPage is what a new window shows. The others move the
    // mediator on from there, and the number in the file name gives the order.
    const std::vector<Shot> shots = {
        {"01-LoadingPage.png", "LoadingPage", false, [](QObject&, QObject&) {}},
        {"02-LoginPage.png", "LoginPage", false, [](QObject& m, QObject&) { emitSignal(m, "loggedInChanged"); }},
        {"03-LoginPage-signing-in.png", "LoginPage", false, [](QObject& m, QObject&) {
             // The browser has the sign-in form: nothing runs in the app meanwhile.
             emitSignal(m, "loggedInChanged");
             m.setProperty("loggingIn", true);
         }},
        {"04-HomePage.png", "HomePage", false, [](QObject& m, QObject&) { signIn(m); }},
        {"05-LogoutPage.png", "LogoutPage", false, [](QObject& m, QObject&) { signIn(m); call(m, "signOutRequested"); }},
        {"06-NoInternetPage.png", "NoInternetPage", false, [](QObject& m, QObject&) {
             signIn(m);
             m.setProperty("connectedToInternet", false);
             raiseWarning(m, "pendingNoInternetPageRequest");
         }},
        {"07-ShutdownPage-programs-open.png", "ShutdownPage", false, [](QObject& m, QObject&) {
             signIn(m);
             // The page's data is filled in first and the request raised last, so the page opens
             // on a complete state.
             m.setProperty("clientsToClose", QStringList{QStringLiteral("Painter"), QStringLiteral("Writer")});
             m.setProperty("anyClientsToClose", true);
             m.setProperty("applicationNameToUpdate", QStringLiteral("Painter Suite"));
             raiseWarning(m, "pendingShutdownPageRequest");
         }},
        {"08-ShutdownPage-all-closed.png", "ShutdownPage", false, [](QObject& m, QObject&) {
             signIn(m);
             // Here the list carries a single message in place of program names, and
             // anyClientsToClose stays as the reset left it.
             m.setProperty("clientsToClose", QStringList{Brannor::Velk::MediatorTexts::allApplicationsClosed(true)});
             m.setProperty("applicationNameToUpdate", QStringLiteral("Painter Suite"));
             raiseWarning(m, "pendingShutdownPageRequest");
         }},
        {"09-MinimumVersionPage.png", "MinimumVersionPage", false, [](QObject& m, QObject&) {
             signIn(m);
             m.setProperty("minimumVersionWarningAppName", QStringLiteral("Painter Suite"));
             raiseWarning(m, "pendingMinimumVersionWarning");
         }},
        {"10-HOLNConnectionErrorPage.png", "HOLNConnectionErrorPage", false, [](QObject& m, QObject&) { emitSignal(m, "errorConnectingToHollin"); }},
        {"11-DiagnosticReportSuccessPage.png", "DiagnosticReportSuccessPage", false, [](QObject& m, QObject&) {
             signIn(m);
             // This argument goes as a QString, not as a QVariant as in call(): invokeMethod finds
             // a method by its exact parameter types.
             QMetaObject::invokeMethod(&m, "openDiagnosticReportSuccessPage",
                                       Q_ARG(QString, QStringLiteral("Brannor-Qorvane-Diagnostics_20261219T101500.zip")));
         }},
        {"12-HomePage-staging.png", "HomePage", false, [](QObject& m, QObject&) {
             // The version is in place before the sign-in brings up HomePage.
             m.setProperty("versionNumber", QStringLiteral("1.8.1.1383-staging"));
             signIn(m);
         }},
        {"13-UserMenu-signed-in.png", "HomePage", true, [](QObject& m, QObject& w) {
             signIn(m);
             // click looks for the icon on the page on top, so the change of page has to be over
             // first; otherwise it would search the page that is leaving.
             settle(w);
             click(w, "userIcon");
         }},
        {"14-UserMenu-signed-out.png", "LoginPage", true, [](QObject& m, QObject& w) {
             emitSignal(m, "loggedInChanged");
             // The same wait as for the signed-in menu, here for LoginPage to come on top.
             settle(w);
             click(w, "userIcon");
         }},
    };

    int failures = 0;
    for (const Shot& shot : shots) {
        // The reset comes before the texts, which it could otherwise overwrite, and both come
        // before the load, so the new window starts from them.
        call(*mediator, "reset");
        useMediatorTexts(*mediator);
        engine.load(QUrl(QStringLiteral("qrc:/qml/main.qml")));
        if (engine.rootObjects().isEmpty()) {
            std::fprintf(stderr, "main.qml could not be loaded\n");
            return 1;
        }
        // A load appends its root object, so the last one is the window just made.
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constLast());
        settle(*window);
        shot.prepare(*mediator, *window);
        // The second wait lets the page change or menu that prepare set off finish before the
        // checks and the grab.
        settle(*window);
        // A failed check only counts: the picture is still written and the loop goes on, so one
        // run reports all bad shots. One shot can add several failures.
        if (!showsWhatItShould(*window, shot)) ++failures;
        if (const QString problem = Brannor::Velk::notInLanguage(language, shownTexts(*window)); !problem.isEmpty()) {
            std::fprintf(stderr, "%s: %s on the page (%s)\n", shot.file, qPrintable(problem), qPrintable(language));
            ++failures;
        }
        const QString path = out.filePath(QString::fromLatin1(shot.file));
        if (!window->grabWindow().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failures;
        } else {
            std::printf("%s\n", qPrintable(path));
        }
        // Gone before the next shot, or it would follow the mediator's signals of every later one.
        window->setProperty("visible", false);
        window->deleteLater();
        // deleteLater only posts an event; sending it here destroys the window now, before the
        // next turn resets the mediator.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Pages read the mediator until they go: they go first.
    qDeleteAll(engine.rootObjects());
    // Any failed check or unwritten picture makes the whole run fail, even though the other files
    // are there.
    return failures == 0 ? 0 : 1;
}
