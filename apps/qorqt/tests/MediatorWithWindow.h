#pragma once

#include "QmlWindowProbe.h"
#include "TestDoubles.h"
#include "VelkServiceMediator.h"

#include <QQmlApplicationEngine>

#include <memory>

namespace Brannor::Velk::Testing {

// The mediator and the app's main window (main.qml) in the test's process, set up as the app shell
// does; the link to the service is the test's to start (mediator->initialiseVelk). Closing the
// window and the order of the ends are this object's.
struct MediatorWithWindow {
    MediatorWithWindow();
    ~MediatorWithWindow();
    MediatorWithWindow(const MediatorWithWindow&) = delete;
    MediatorWithWindow& operator=(const MediatorWithWindow&) = delete;

    TestServices services;
    QQmlApplicationEngine engine;
    std::unique_ptr<VelkServiceMediator> mediator;
    QmlWindowProbe probe{engine};
};

}  // namespace Brannor::Velk::Testing
