#pragma once

#include "FreedesktopToasts.h"
#include "IToastPresenter.h"

#include <QPointer>
#include <QQmlApplicationEngine>

#include <memory>

namespace Brannor::Velk {

// Brings the app's main window to the front when its toast is clicked.
class ToastActivation final : public Toaster::IToastActivation {
public:
    explicit ToastActivation(QQmlApplicationEngine& engine) : engine_(&engine) {}
    void activate() override;

private:
    QPointer<QQmlApplicationEngine> engine_;
};

// The app's toasts: application name "Qorvane", AppUserModelID "Brannor.Qorvane" (the desktop file name).
class DesktopToastPresenter final : public IToastPresenter {
public:
    explicit DesktopToastPresenter(QQmlApplicationEngine& engine)
        : activation_(std::make_shared<ToastActivation>(engine)) {}
    void showToast(const QString& title, const QString& text) override;

private:
    // Shown toasts hold it weakly: a click after the presenter has gone does nothing.
    std::shared_ptr<ToastActivation> activation_;
};

}  // namespace Brannor::Velk
