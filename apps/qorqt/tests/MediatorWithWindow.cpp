#include "MediatorWithWindow.h"

namespace Brannor::Velk::Testing {

MediatorWithWindow::MediatorWithWindow() {
    engine.addImportPath(QStringLiteral("qrc:/"));
    mediator = std::make_unique<VelkServiceMediator>(engine, services.services);
    mediator->initialiseQml();
    engine.load(QUrl(QStringLiteral("qrc:/qml/main.qml")));
}

MediatorWithWindow::~MediatorWithWindow() {
    mediator->windowClosing();
    // The pages read the mediator until they go.
    qDeleteAll(engine.rootObjects());
    mediator.reset();
}

}  // namespace Brannor::Velk::Testing
