#include "DesktopToastPresenter.h"

#include <QWindow>

namespace Brannor::Velk {

void ToastActivation::activate() {
    if (!engine_ || engine_->rootObjects().isEmpty()) return;
    auto* window = qobject_cast<QWindow*>(engine_->rootObjects().constFirst());
    if (!window) return;
    // A hidden window is shown, a covered one raised; both get the focus.
    window->show();
    window->raise();
    window->requestActivate();
}

void DesktopToastPresenter::showToast(const QString& title, const QString& text) {
    Toaster::showToast(Toaster::ToastRequest{"Qorvane", "Brannor.Qorvane", title.toStdString(), text.toStdString(),
                                             activation_});
}

}  // namespace Brannor::Velk
