#pragma once

#include <QString>

namespace Brannor::Velk {

// Shows the app's desktop notifications (title and one line of text).
class IToastPresenter {
public:
    virtual ~IToastPresenter() = default;
    virtual void showToast(const QString& title, const QString& text) = 0;
};

// Shows nothing: the app before it has a notification service of its own.
class NullToastPresenter final : public IToastPresenter {
public:
    void showToast(const QString&, const QString&) override {}
};

}  // namespace Brannor::Velk
