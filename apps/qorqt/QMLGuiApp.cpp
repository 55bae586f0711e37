/*
 * Runs the desktop app from construction to teardown and brings protocol handler URIs to the
 * service. Construction sets up types, message routing and services; initialise then builds engine
 * and mediator and loads the window, unless a URI is pending. In that case the run starts without
 * a window: sendPendingUri sends the URI and waits in a local event loop, and a failure while
 * offline loads the window after all. In a run with a window, URIs queue until the link to the
 * service is ready. A pending URI must therefore be set before initialise.
 */
#include "QMLGuiApp.h"

#include "BsdtarDiagnosticsArchive.h"
#include "DesktopToastPresenter.h"

#include "AppEnums.h"
#include "HeldHandOver.h"
#include "MetaTypes.h"
#include "QtMessageRouting.h"
#include "foundation/IPlatformSupport.h"
#include "foundation/Logging.h"
#include "ipc/service/ProtocolHandlerReceiverSocket.h"
#include "ipc/service/UriForLog.h"

#include <QEventLoop>
#include <QFileOpenEvent>
#include <QLocale>
#include <QTimer>
#include <spdlog/spdlog.h>

namespace Brannor::Velk {

QMLGuiApp::QMLGuiApp(int& argc, char** argv) : QGuiApplication(argc, argv) {
    registerAppEnums();
    registerStateMetaTypes();
    installQtMessageRouting();
    timestamps_ = std::make_unique<SystemClockTimestampProvider>();
    services_ = std::make_unique<AppServices>(*timestamps_);
}

QMLGuiApp::~QMLGuiApp() {
    spdlog::info("====== Qorvane terminating");
    // Ends hand-overs from other instances first, so that none reaches a mediator that is closing.
    handOvers_.reset();
    if (mediator_) {
        mediator_->windowClosing();
        // The QML objects go while the mediator still exists; its destructor must therefore not
        // use the engine.
        engine_.reset();
        mediator_.reset();
    }
    heldHandOvers_.clear();
    engine_.reset();
    shutdownLogging();
    guiSettings_.reset();
    if (translator_) removeTranslator(translator_.get());
    translator_.reset();
    pendingUri_.reset();
    services_.reset();
    timestamps_.reset();
    qInstallMessageHandler(nullptr);
}

void QMLGuiApp::initialise(const QorLaunchOptions& options) {
    std::string diagnosticText;
    // Settings that cannot be loaded or parsed leave the present values in place.
    if (!services_->storage().loadDiagnosticSettings(diagnosticText).failed()) {
        if (auto settings = parseDiagnosticSettings(diagnosticText)) diagnosticSettings_ = *settings;
    }
    if (diagnosticSettings_.waitForDebuggerQOR) {
        spdlog::info("Waiting for debugger...");
        waitForDebugger();
        spdlog::info("Waiting for debugger...DONE");
    }

    launchOptions_ = options;
    startMode_ = startModeOf(options.flags);
    mainQmlUrl_ = QUrl(QString::fromLatin1(kMainQmlUrl));

    engine_ = std::make_unique<QQmlApplicationEngine>();
    engine_->addImportPath(QStringLiteral("qrc:/"));
    // A start with a pending URI shows no texts yet; loadUi sets the translations up if the window
    // is needed.
    if (!pendingUri_) setUpTranslations();

    mediator_ = std::make_unique<VelkServiceMediator>(*engine_, *services_);
    mediator_->setToastPresenter(std::make_unique<DesktopToastPresenter>(*engine_));
    mediator_->setDiagnosticsArchive(std::make_unique<BsdtarDiagnosticsArchive>(services_->storage()));
    connect(mediator_.get(), &VelkServiceMediator::protocolHandlerResponseReceivedSignal, this,
            &QMLGuiApp::onProtocolHandlerResponse);
    // Each answer releases the socket held longest, which relies on answers coming in the order of
    // sending.
    connect(mediator_.get(), &VelkServiceMediator::protocolHandlerResponseReceivedSignal, this, [this] {
        if (!heldHandOvers_.empty()) heldHandOvers_.pop_front();
    });
    // Connected before initialiseVelk, so that the first answer cannot be missed.
    connect(mediator_.get(), &VelkServiceMediator::connectAnswered, this, &QMLGuiApp::sendUrisForTheLink);
    mediator_->setQorStartedToShowActionPage(startMode_ == 3);
    mediator_->initialiseQml();

    if (!pendingUri_) {
        engine_->load(mainQmlUrl_);
        uiLoaded_ = true;
        listenForOtherInstances();
    }
    mediator_->initialiseVelk(!launchOptions_.flags.fromService && !pendingUri_);
    initialised_ = true;
}

void QMLGuiApp::setUpTranslations() {
    const std::string folder = getPlatformSupport().getFolder(static_cast<int>(0), "Qorvane");
    guiSettings_ = std::make_unique<QSettings>(QString::fromStdString(folder + "/gui_settings.ini"), QSettings::IniFormat);
    if (guiSettings_->contains(QStringLiteral("ui_language"))) {
        // Must precede the translator's load below, where QLocale() stands for this default.
        QLocale::setDefault(QLocale(guiSettings_->value(QStringLiteral("ui_language")).toString()));
    }
    if (translator_) removeTranslator(translator_.get());
    translator_ = std::make_unique<QTranslator>();
    if (translator_->load(QLocale(), QStringLiteral(":/l10n/strings"), QStringLiteral("_"))) {
        installTranslator(translator_.get());
    }
    disconnect(objectCreatedConnection_);
    // Queued, because exit has no effect before the event loop runs: a load that fails earlier
    // still ends the app once it does.
    objectCreatedConnection_ = connect(
        engine_.get(), &QQmlApplicationEngine::objectCreated, this,
        [this](QObject* object, const QUrl& url) {
            if (object == nullptr && url == mainQmlUrl_) QCoreApplication::exit(-1);
        },
        Qt::QueuedConnection);
}

void QMLGuiApp::setPendingUri(const std::string& uri) { pendingUri_ = uri; }

void QMLGuiApp::sendPendingUri() {
    if (pendingUri_) sendUri(*pendingUri_);
}

// A start with a pending URI sends here and blocks in a nested event loop until the answer or the
// timeout; a run with a window goes through the queue instead; with neither, the URI is sent
// without waiting.
void QMLGuiApp::sendUri(const std::string& uri) {
    spdlog::info("Sending Uri: {}", uriForLog(uri));
    // A run with a window hands it over once its link to the service is up: the answer comes back to it.
    if (!pendingUri_ && mediator_) {
        handOverWhenLinked(uri);
        return;
    }
    // Counted before sending, so that a quick answer finds the operation on record.
    if (mediator_) mediator_->incrementPendingOperationCounter();
    if (!pendingUri_) {
        sendProtocolHandlerUri(uri);
        return;
    }

    spdlog::info("Waiting for protocol handler response (initial instance)");
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, [&loop] {
        spdlog::warn("Timeout waiting for protocol handler response");
        loop.quit();
    });
    QMetaObject::Connection answer;
    if (mediator_) {
        answer = connect(
            mediator_.get(), &VelkServiceMediator::protocolHandlerResponseReceivedSignal, &loop,
            [this, &loop](bool success) {
                spdlog::info("signal protocol handler response received: {}", success);
                responseSuccess_ = success;
                responseReceived_ = true;
                loop.quit();
            },
            Qt::DirectConnection);
    }
    // The service answers a hand-over only on a link whose "connect" it has read: before the
    // answer to "connect" is in, a URI handed over would get an answer that is dropped.
    // The socket is held until the wait ends, in place of a linger after the send.
    HeldHandOver handOver;
    // Single shot: a later connectAnswered during the wait must not send the URI again.
    QMetaObject::Connection linked;
    if (mediator_ && mediator_->awaitingConnectAnswer()) {
        spdlog::info("Handing the URI over once the service has answered connect");
        linked = connect(
            mediator_.get(), &VelkServiceMediator::connectAnswered, &loop, [&handOver, uri] { handOver.send(uri); },
            static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
    } else {
        handOver.send(uri);
    }
    // The limit also covers the wait for the answer to "connect", not just the one for the URI's.
    timer.start(kProtocolHandlerWaitMs);
    // The answer may have come in while the send waited; the loop would then wait for nothing.
    if (!responseReceived_) loop.exec();
    // The handlers refer to locals of this method, so they are cut off before it returns.
    disconnect(linked);
    disconnect(answer);
    timer.stop();
    if (responseReceived_) onProtocolHandlerResponse(responseSuccess_);
}

void QMLGuiApp::handOverWhenLinked(const std::string& uri) {
    urisForTheLink_.push_back(uri);
    if (!mediator_->linkReady()) spdlog::info("Handing the URI over once the service has answered connect");
    sendUrisForTheLink();
}

// Sends queued URIs in order of arrival while the link is ready; otherwise they stay queued until
// connectAnswered calls this again.
void QMLGuiApp::sendUrisForTheLink() {
    constexpr std::size_t kHeldHandOvers = 8;
    while (mediator_ && mediator_->linkReady() && !urisForTheLink_.empty()) {
        // Taken off the queue before the send, so that a nested call cannot send it twice.
        const std::string uri = std::move(urisForTheLink_.front());
        urisForTheLink_.pop_front();
        mediator_->incrementPendingOperationCounter();
        // Unanswered hand-overs must not pile up: with 8 held, the oldest socket is dropped before
        // the ninth is added.
        if (heldHandOvers_.size() >= kHeldHandOvers) heldHandOvers_.pop_front();
        if (ErrorCode error = heldHandOvers_.emplace_back().send(uri); error.failed()) {
            spdlog::error("Handing the URI over failed: {}", error.toString());
        }
    }
}

// May be called again: a receiver in place is kept, and one that failed to open is discarded, so
// the next call tries afresh.
void QMLGuiApp::listenForOtherInstances() {
    if (handOvers_) return;
    auto receiver = std::make_unique<InstanceHandOverReceiver>();
    if (ErrorCode error = receiver->open(); error.failed()) {
        spdlog::warn("Later starts of the app cannot hand over to this one: {}", error.toString());
        return;
    }
    connect(receiver.get(), &InstanceHandOverReceiver::handedOver, this, &QMLGuiApp::takeHandOver);
    handOvers_ = std::move(receiver);
}

void QMLGuiApp::takeHandOver(const InstanceHandOver& handOver) {
    if (!mediator_) return;
    if (handOver.forTheService()) mediator_->serviceAskedForTheWindow();
    raiseWindow();
    if (handOver.uri) sendUri(*handOver.uri);
}

void QMLGuiApp::raiseWindow() {
    const QList<QObject*> roots = engine_ ? engine_->rootObjects() : QList<QObject*>();
    // Looked up by name at run time, so the root object in QML must keep a function called
    // bringToFront.
    if (!roots.isEmpty() && roots.first() != nullptr) QMetaObject::invokeMethod(roots.first(), "bringToFront");
}

// Acts on a failed answer while offline, if no window is loaded or the user is signed in. A
// signed-out user with a window sees no change from here.
void QMLGuiApp::onProtocolHandlerResponse(bool success) {
    spdlog::info("Protocol handler response received: {}", success);
    if (success || !mediator_) return;
    if (mediator_->connectedToInternet()) return;
    if (uiLoaded_ && mediator_->loggedInState() != LoggedInStateQML::LoggedIn) return;
    spdlog::info("No internet connection detected after transitioning from headless, showing no internet page");
    loadUi(!uiLoaded_);
    mediator_->setPendingNoInternetPageRequest(true);
    emit mediator_->notificationPropertiesChanged();
}

void QMLGuiApp::loadUi(bool load) {
    if (!load) return;
    setUpTranslations();
    engine_->load(mainQmlUrl_);
    uiLoaded_ = true;
    listenForOtherInstances();
    const QList<QObject*> roots = engine_->rootObjects();
    if (!roots.isEmpty() && roots.first() != nullptr) {
        QMetaObject::invokeMethod(roots.first(), "popBackToHomePage");
    }
}

// Picks protocol handler URIs out of file-open events before normal delivery, which follows in
// every case.
bool QMLGuiApp::notify(QObject* receiver, QEvent* event) {
    if (event != nullptr && event->type() == QEvent::FileOpen) {
        const QUrl url = static_cast<QFileOpenEvent*>(event)->url();
        if (url.scheme() == QLatin1String(kUriScheme)) {
            const std::string text = url.toString().toStdString();
            if (initialised_) {
                sendUri(text);
            } else {
                spdlog::info("Protocol handler URI received, deferring until after initialization: {}", uriForLog(text));
                // A second URI before initialisation is complete replaces the first.
                pendingUri_ = text;
            }
        }
    }
    return QGuiApplication::notify(receiver, event);
}

}  // namespace Brannor::Velk
