#pragma once

#include "ipc/HollinUIState.h"
#include "velkservice/RuntimeState.h"

namespace Brannor::Velk {

struct ServiceSettings;
class IHollinServiceProvider;

// The engine as a whole: its settings, its runtime state and its services.
class IHollin {
public:
    virtual ~IHollin() = default;
    virtual const ServiceSettings& getSettings() const = 0;
    virtual const RuntimeState& getRuntimeState() const = 0;
    // Change access to the same record.
    virtual RuntimeState& getRuntimeState() = 0;
    // Replaces the notifications of the UI state and shows them (pushes them to the desktop app,
    // or starts it to show them).
    virtual void updateUiStateAndShow(const NotificationsState& notifications) = 0;
    // Whether a valid access token is available; may wait for a running token refresh.
    virtual bool retrieveAndValidateAccessToken() = 0;
    virtual IHollinServiceProvider& getServiceProvider() = 0;
};

}  // namespace Brannor::Velk
