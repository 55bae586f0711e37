#pragma once

#include "AppServices.h"
#include "HeldHandOver.h"
#include "InstanceHandOver.h"
#include "QorLaunchOptions.h"
#include "VelkServiceMediator.h"
#include "foundation/DiagnosticSettings.h"
#include "foundation/ITimestampProvider.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QSettings>
#include <QTranslator>
#include <QUrl>

#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace Brannor::Velk {

inline constexpr const char* kUriScheme = "net-brannor-qorvane";
inline constexpr const char* kMainQmlUrl = "qrc:/qml/main.qml";
inline constexpr const char* kWindowIconPath = ":/images/Qorvane.png";
inline constexpr int kProtocolHandlerWaitMs = 10000;

// The desktop app's application object: start-up, the windowless hand-over of browser redirects,
// translations, loading of the QML user interface and the order of shutdown.
class QMLGuiApp final : public QGuiApplication {
    Q_OBJECT
public:
    QMLGuiApp(int& argc, char** argv);
    ~QMLGuiApp() override;

    void initialise(const QorLaunchOptions& options);
    void setPendingUri(const std::string& uri);
    void sendPendingUri();
    void sendUri(const std::string& uri);
    void onProtocolHandlerResponse(bool success);
    void loadUi(bool load);
    bool notify(QObject* receiver, QEvent* event) override;
    // What another start of the app handed over to this one.
    void takeHandOver(const InstanceHandOver& handOver);

    bool uiLoaded() const { return uiLoaded_; }
    bool initialised() const { return initialised_; }
    int startMode() const { return startMode_; }
    const std::optional<std::string>& pendingUri() const { return pendingUri_; }
    VelkServiceMediator* mediator() { return mediator_.get(); }
    QQmlApplicationEngine* engine() { return engine_.get(); }

private:
    void setUpTranslations();
    // A run with a window takes what later starts of the app hand over.
    void listenForOtherInstances();
    // A running instance hands URIs to the service once its link is up, so that the answer comes back.
    void handOverWhenLinked(const std::string& uri);
    void sendUrisForTheLink();
    void raiseWindow();

    std::unique_ptr<SystemClockTimestampProvider> timestamps_;
    std::unique_ptr<AppServices> services_;
    DiagnosticSettings diagnosticSettings_;
    QorLaunchOptions launchOptions_;
    int startMode_ = 0;
    QUrl mainQmlUrl_;
    bool initialised_ = false;
    std::optional<std::string> pendingUri_;
    bool responseReceived_ = false;
    bool responseSuccess_ = false;
    bool uiLoaded_ = false;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    std::unique_ptr<VelkServiceMediator> mediator_;
    std::unique_ptr<QTranslator> translator_;
    std::unique_ptr<QSettings> guiSettings_;
    QMetaObject::Connection objectCreatedConnection_;
    std::unique_ptr<InstanceHandOverReceiver> handOvers_;
    std::deque<std::string> urisForTheLink_;
    // Each hand-over's socket stays until its answer is in (nanomsg drops what a closed socket has
    // not delivered); the oldest go first.
    std::deque<HeldHandOver> heldHandOvers_;
};

// The program: the run modes and exit codes of the desktop app.
int runQorvane(int argc, char** argv);

}  // namespace Brannor::Velk
