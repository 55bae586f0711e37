/*
 * Keeps one QGuiApplication behind an accessor, creates it at the first qtTestApplication() call
 * and destroys it in a GoogleTest environment's TearDown, while waitUntil polls a condition and
 * pumps the event loop between tries.
 */
#include "QtTestApplication.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace Brannor::Velk::Testing {

namespace {

std::unique_ptr<QGuiApplication>& application() {
    static std::unique_ptr<QGuiApplication> app;
    return app;
}

// The application goes before static destruction: Qt must not be torn down after main.
class QtApplicationEnvironment final : public ::testing::Environment {
public:
    void TearDown() override { application().reset(); }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace

QGuiApplication& qtTestApplication() {
    // QGuiApplication keeps references to argc and argv, so both must outlive it; hence the
    // statics.
    static int argc = 1;
    static char name[] = "qorqt_platform_tests";
    static char* argv[] = {name, nullptr};
    if (!application()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application() = std::make_unique<QGuiApplication>(argc, argv);
    }
    return *application();
}

bool waitUntil(const std::function<bool()>& condition, int limitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // The condition is tested before the clock, so one that already holds succeeds even with a
        // limit of 0.
        if (timer.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

}  // namespace Brannor::Velk::Testing
