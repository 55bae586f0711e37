/*
 * Maps message names to calls and requests to messages. Incoming messages are matched by type,
 * their payload is parsed into a record, and the result goes to the forwarder; outgoing ones are
 * only built here and returned for the caller to send. Apart from the references it was given it
 * keeps no state, so building a ping on the keep-alive's thread shares nothing that changes with
 * handling on the GUI thread. The type strings are the contract with the service and must match
 * its side exactly.
 */
#include "GuiIPCMessageTranslator.h"

#include "foundation/LogText.h"
#include "foundation/VelkErrorCategory.h"
#include "ipc/HollinUIState.h"
#include "ipc/JsonFieldHelpers.h"
#include "ipc/PayloadRecords.h"

#include <spdlog/spdlog.h>

namespace Brannor::Velk {

namespace {

// The common result for a payload that does not parse; the branches that use it return before
// forwarding, so the client never sees a half-read record.
ErrorCode unreadable() { return makeVelkCode(VelkGeneralFailure); }

}  // namespace

// The proxy is held by reference and must outlive the translator; the one version applies to all
// payloads in both directions.
GuiIPCMessageTranslator::GuiIPCMessageTranslator(IGuiClientForwarder& proxy, ProtocolVersion peerVersion)
    : proxy_(proxy), peerVersion_(peerVersion) {}

// The result tells whether the message could be read, not how the client coped: what the forward
// calls return is dropped, except for "protocolHandlerResponse", whose result is passed on.
ErrorCode GuiIPCMessageTranslator::handleMessage(const IPCMessageData& message) {
    const std::string& type = message.messageType;
    if (type != "pingRsp") spdlog::debug("GuiAppSocket received: {}", textForLog(type));

    if (type == "pingRsp") {
        spdlog::info("ping response received: from velk service");
        proxy_.setPingAnswered();
        return {};
    }
    if (type == "connectResponse") {
        spdlog::info("respondToConnectResponseMessage");
        auto state = fromJson<HollinUIState>(message.payload, peerVersion_);
        if (!state) return unreadable();
        proxy_.forwardConnectResponse(*state);
        return {};
    }
    if (type == "loginStatusChanged") {
        spdlog::info("respondToLoginStatusChangedMessage");
        auto state = fromJson<HollinUIState>(message.payload, peerVersion_);
        if (!state) return unreadable();
        proxy_.forwardLoginStatusChanged(*state);
        return {};
    }
    if (type == "logoutResponse") {
        spdlog::info("respondToRequestLogoutResponseMessage");
        auto response = fromJson<LogoutResponse>(message.payload, peerVersion_);
        if (!response) return unreadable();
        proxy_.forwardLogoutResponse(*response);
        return {};
    }
    if (type == "loginInProgress") {
        spdlog::info("Received loginInProgress message");
        proxy_.forwardLoginInProgress();
        return {};
    }
    if (type == "updatenotificationstate") {
        auto state = fromJson<NotificationsState>(message.payload, peerVersion_);
        if (!state) return unreadable();
        proxy_.forwardUpdateNotificationState(*state);
        return {};
    }
    if (type == "internetStatus") {
        spdlog::info("respondToInternetStatusUpdateMessage");
        // An unreadable status is skipped and still counts as success, unlike the state messages
        // above.
        if (auto status = fromJson<InternetStatus>(message.payload, peerVersion_)) {
            proxy_.forwardInternetStatus(status->internetConnected);
        }
        return {};
    }
    if (type == "retryPendingConsumesResponse") {
        spdlog::info("respondToRetryPendingConsumesResponseMessage");
        proxy_.forwardRetryPendingConsumesResponse();
        return {};
    }
    if (type == "loginPressedResponse") {
        spdlog::info("respondToLoginPressedResponseMessage");
        // Without payload the service found no internet at the click; a damaged flag is dropped.
        if (message.payload.is_null()) {
            proxy_.forwardLoginPressedResponse();
        } else if (containsKeys(message.payload, "loginPressedSuccess")) {
            if (auto response = fromJson<LoginPressedResponse>(message.payload, peerVersion_)) {
                proxy_.forwardLoginPressedResponse(response->loginPressedSuccess);
            }
        }
        return {};
    }
    if (type == "protocolHandlerResponse") {
        auto response = fromJson<BoolValueMessage>(message.payload, peerVersion_);
        if (!response) return unreadable();
        return proxy_.forwardProtocolHandlerResponse(response->value);
    }
    // Unknown types are ignored as success, so a service that sends additional messages causes no
    // error here.
    return {};
}

IPCMessageTypeAndPayload GuiIPCMessageTranslator::withoutPayload(const char* messageType) const {
    spdlog::debug("GuiIPCMessageTranslator sending: {}", messageType);
    return {messageType, nullptr};
}

// Defined in this source file, so it can be instantiated only from here unless the definition
// moves to the header.
template <typename Record>
IPCMessageTypeAndPayload GuiIPCMessageTranslator::withPayload(const char* messageType, const Record& record) const {
    std::optional<nlohmann::json> payload = toJson(record, peerVersion_);
    // A record that cannot be written for this version goes out with a null payload, which looks
    // the same as a message built by withoutPayload.
    return {messageType, payload ? std::move(*payload) : nlohmann::json()};
}

IPCMessageTypeAndPayload GuiIPCMessageTranslator::connect() const {
    // Announces the range of versions this app supports, from minimum to current, independently of
    // peerVersion_.
    return withPayload("connect", GuiConnectRequest{kCurrentProtocolVersion, kMinimumProtocolVersion});
}

IPCMessageTypeAndPayload GuiIPCMessageTranslator::disconnect() const { return withoutPayload("disconnect"); }
IPCMessageTypeAndPayload GuiIPCMessageTranslator::ping() const { return withoutPayload("ping"); }
IPCMessageTypeAndPayload GuiIPCMessageTranslator::loginPressed() const { return withoutPayload("loginPressed"); }

IPCMessageTypeAndPayload GuiIPCMessageTranslator::logoutPressed(bool value) const {
    return withPayload("logoutPressed", BoolValueMessage{value});
}

IPCMessageTypeAndPayload GuiIPCMessageTranslator::dismissedWarning(std::int32_t kind) const {
    // The name sent differs from the method's name; changing it to match would break the agreement
    // with the service.
    return withPayload("flushRetryQueue", IntValueMessage{kind});
}

IPCMessageTypeAndPayload GuiIPCMessageTranslator::retry() const { return withoutPayload("retryPendingConsumes"); }

IPCMessageTypeAndPayload GuiIPCMessageTranslator::installationCancelled() const {
    return withoutPayload("shutdownForInstallationCancelled");
}

}  // namespace Brannor::Velk
