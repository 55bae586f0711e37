// libFuzzer target for the message envelope and every payload reader: whatever the bytes, nothing
// may crash, leak or throw, and a record that was read writes out to JSON that reads back as the
// same record. Built by scripts/fuzz with clang only.

#include "ipc/HollinUIState.h"
#include "ipc/IPCMessage.h"
#include "ipc/PayloadRecords.h"

#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <string>

using namespace Brannor::Velk;

// libFuzzer calls this once before the first input. Logging is switched off because rejected
// inputs would otherwise flood the output and slow the run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    spdlog::set_level(spdlog::level::off);
    return 0;
}

namespace {

// Reads the payload as one record type, writes the record and reads it again, all for the same
// protocol version, so that a difference can't come from version handling.
template <typename Record>
void readPayload(const nlohmann::json& payload) {
    const ProtocolVersion peer = kCurrentProtocolVersion;
    const std::optional<Record> record = fromJson<Record>(payload, peer);
    // A payload that does not fit the record is an expected outcome, not a finding.
    if (!record) return;
    // Record types without a toJson are only read; the round trip is compiled in just where one
    // exists.
    if constexpr (requires { toJson(*record, peer); }) {
        const std::optional<nlohmann::json> written = toJson(*record, peer);
        // toJson may decline a record, which ends the check without a finding.
        if (!written) return;
        const std::optional<Record> again = fromJson<Record>(*written, peer);
        // The trap kills the process on the spot, so libFuzzer reports the input that led here.
        if (!again || !(*again == *record)) __builtin_trap();
    }
}

// Each reader gets the payload whatever the message type says, so the fuzzer need not first hit on
// a matching type name.
void readEveryPayload(const nlohmann::json& payload) {
    readPayload<ClientConnectionData>(payload);
    readPayload<ConnectResponse>(payload);
    readPayload<DisconnectRequest>(payload);
    readPayload<GuiConnectRequest>(payload);
    readPayload<AtrionContentRequest>(payload);
    readPayload<AtrionContentDownloadResult>(payload);
    readPayload<VersionCheckRequest>(payload);
    readPayload<VersionCheckResult>(payload);
    readPayload<ShutdownForInstallationRequest>(payload);
    readPayload<ProtocolHandlerMessage>(payload);
    readPayload<LoginPressedResponse>(payload);
    readPayload<InternetStatus>(payload);
    readPayload<IntValueMessage>(payload);
    readPayload<BoolValueMessage>(payload);
    readPayload<StringValueMessage>(payload);
    readPayload<UserLoginInfo>(payload);
    readPayload<GenericErrorMessage>(payload);
    readPayload<ShutdownRequest>(payload);
    readPayload<CoreState>(payload);
    readPayload<NotificationsState>(payload);
    readPayload<HollinUIState>(payload);
    readPayload<UserLoginStatus>(payload);
    readPayload<LogoutResponse>(payload);
}

}  // namespace

// The input has no terminating null, so the string is built from pointer and size and may contain
// null bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<IPCMessageData> message = parseIPCMessage(text);
    if (!message) return 0;
    readEveryPayload(message->payload);

    // The header survives writing and reading again.
    const std::optional<IPCMessageData> again = parseIPCMessage(serializeIPCMessage(*message));
    // A parsed message must serialise to text that parses again. Only the three header fields are
    // compared here; the payload is not.
    if (!again || again->IPCSocketAddress != message->IPCSocketAddress ||
        again->destinationID != message->destinationID || again->messageType != message->messageType) {
        __builtin_trap();
    }
    return 0;
}
