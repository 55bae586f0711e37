#pragma once

#include <memory>
#include <string>

namespace Brannor::Toaster {

// Called when the user clicks a toast itself (the notification's "default" action).
class IToastActivation {
public:
    virtual ~IToastActivation() = default;
    virtual void activate() = 0;
};

struct ToastRequest {
    std::string appName;
    std::string appUserModelId;
    std::string title;
    std::string text;
    // Held weakly by the shown toast: a click after the owner has gone does nothing.
    std::shared_ptr<IToastActivation> activation;
};

// Shows one desktop notification through org.freedesktop.Notifications on the session bus.
// Never blocks and reports nothing: without a bus or a notification service no toast is shown.
// A click is handled on the calling (GUI) thread.
void showToast(const ToastRequest& request);

}  // namespace Brannor::Toaster
