#pragma once

#include "QorLaunchOptions.h"
#include "foundation/ErrorCode.h"
#include "ipc/IIPCSocketMessageHandler.h"
#include "ipc/IPCSocket.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

class QSocketNotifier;

namespace Brannor::Velk {

// The endpoint of the running instance, in the user's private runtime folder: only the user's own
// processes reach it.
inline constexpr const char* kInstanceEndpointName = "qorvane.instance";
// How long a second start waits for the running instance to take what it hands over.
inline constexpr std::chrono::milliseconds kInstanceHandOverLimit{5000};

// What a second start of the app was started for, handed to the running instance: a redirect URI
// and the launch flags the service gives when it needs the window.
struct InstanceHandOver {
    std::optional<std::string> uri;
    bool fromService = false;
    bool noInternet = false;
    bool shutdownRequest = false;
    bool minVersionWarning = false;

    bool forTheService() const { return fromService || noInternet || shutdownRequest || minVersionWarning; }
    bool operator==(const InstanceHandOver&) const = default;
};

InstanceHandOver instanceHandOverOf(const QorLaunchOptions& options);
nlohmann::json toJson(const InstanceHandOver& handOver);
// Nothing for a payload that is not an object of these keys with their types.
std::optional<InstanceHandOver> instanceHandOverFromJson(const nlohmann::json& payload);

// The second start's side: whether the running instance took it within the limit. Without a
// running instance that listens (none, or one without a window) that is known at once.
bool handOverToRunningInstance(const InstanceHandOver& handOver,
                               std::chrono::milliseconds limit = kInstanceHandOverLimit);

// The running instance's side, on the GUI thread: answers every hand-over at once and then hands
// it on through the signal, so that the second start can end before the work is done.
class InstanceHandOverReceiver final : public QObject, public IIPCSocketMessageHandler {
    Q_OBJECT
public:
    InstanceHandOverReceiver();
    ~InstanceHandOverReceiver() override;

    ErrorCode open();
    ErrorCode handleMessage(const IPCMessageData& message) override;

signals:
    void handedOver(const Brannor::Velk::InstanceHandOver& handOver);

private:
    IPCSocket socket_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace Brannor::Velk
