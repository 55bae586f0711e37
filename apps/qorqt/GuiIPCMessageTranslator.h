#pragma once

#include "IGuiClientForwarder.h"
#include "IPCMessageTypeAndPayload.h"
#include "ipc/IIPCSocketMessageHandler.h"
#include "ipc/ProtocolVersion.h"

#include <cstdint>

namespace Brannor::Velk {

// The one place where the desktop app's messages get their names and payloads: reads what the
// service sends and builds what the app sends.
class GuiIPCMessageTranslator final : public IIPCSocketMessageHandler {
public:
    GuiIPCMessageTranslator(IGuiClientForwarder& proxy, ProtocolVersion peerVersion);

    ErrorCode handleMessage(const IPCMessageData& message) override;

    IPCMessageTypeAndPayload connect() const;
    IPCMessageTypeAndPayload disconnect() const;
    IPCMessageTypeAndPayload ping() const;
    IPCMessageTypeAndPayload loginPressed() const;
    IPCMessageTypeAndPayload logoutPressed(bool value) const;
    IPCMessageTypeAndPayload dismissedWarning(std::int32_t kind) const;
    IPCMessageTypeAndPayload retry() const;
    IPCMessageTypeAndPayload installationCancelled() const;

private:
    IPCMessageTypeAndPayload withoutPayload(const char* messageType) const;
    template <typename Record>
    IPCMessageTypeAndPayload withPayload(const char* messageType, const Record& record) const;

    IGuiClientForwarder& proxy_;
    ProtocolVersion peerVersion_;
};

}  // namespace Brannor::Velk
