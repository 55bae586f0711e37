/*
 * Passes what a second start of the app was asked to do to the instance that already runs, as one
 * JSON request and one answer over a socket. The starting side turns its launch options into a
 * record, looks for the socket file, connects, sends and waits. The running side reads when a Qt
 * notifier reports data, answers first and emits its signal on a later turn of the event loop.
 * Both share the address, message types and JSON keys, so these must change together.
 */
#include "InstanceHandOver.h"

#include "foundation/IPlatformSupport.h"
#include "foundation/LogText.h"
#include "foundation/VelkErrorCategory.h"
#include "ipc/IPCAddress.h"
#include "ipc/NNSocket.h"
#include "ipc/SleepForMilliseconds.h"
#include "ipc/service/UriForLog.h"

#include <QSocketNotifier>
#include <QTimer>
#include <spdlog/spdlog.h>

#include <sys/stat.h>

namespace Brannor::Velk {

namespace {

constexpr const char* kHandOverType = "handOver";
constexpr const char* kTakenType = "handOverTaken";
constexpr const char* kRefusedType = "handOverRefused";
// This limit comes on top of the caller's: with the default of 5000 ms a start can spend about 1 s
// on the connection and then 5 s on the answer.
constexpr std::chrono::milliseconds kConnectLimit{1000};

std::string instanceAddress() { return makeIPCAddress(kInstanceEndpointName); }

// Whether a socket file is there to connect to: without one nobody listens, and nothing need be waited for.
bool someoneMayListen() {
    std::string folder;
    if (getPlatformSupport().getRuntimeFolder(folder).failed()) return false;
    const std::optional<std::string> path = socketFilePath(instanceAddress(), folder);
    struct stat st {};
    // The empty path is tested first, so stat is not called without one. A plain file of that name
    // gives false, while a socket file left behind still gives true and is sorted out by the
    // connection wait.
    return path && ::stat(path->c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Takes the running instance's answer.
class AnswerHandler final : public IIPCSocketMessageHandler {
public:
    ErrorCode handleMessage(const IPCMessageData& message) override {
        answer = message.messageType;
        return {};
    }
    std::string answer;
};

std::string describe(const InstanceHandOver& handOver) {
    std::string text = handOver.uri ? "uri " + uriForLog(*handOver.uri) : std::string("no uri");
    if (handOver.fromService) text += ", from hollin";
    if (handOver.noInternet) text += ", no internet";
    if (handOver.shutdownRequest) text += ", shutdown request";
    if (handOver.minVersionWarning) text += ", minimum version warning";
    return text;
}

}  // namespace

// The fields are filled by position, so this list must follow the order of the record: two swapped
// flags would still compile.
InstanceHandOver instanceHandOverOf(const QorLaunchOptions& options) {
    return {options.redirectUri, options.flags.fromService, options.flags.noInternet, options.flags.shutdownRequest,
            options.flags.minVersionWarning};
}

nlohmann::json toJson(const InstanceHandOver& handOver) {
    nlohmann::json payload = {{"fromService", handOver.fromService},
                              {"noInternet", handOver.noInternet},
                              {"shutdownRequest", handOver.shutdownRequest},
                              {"minVersionWarning", handOver.minVersionWarning}};
    // Left out when there is none, so that the reader gets an empty optional back and not an empty
    // string.
    if (handOver.uri) payload["uri"] = *handOver.uri;
    return payload;
}

// A missing key keeps its default and unknown keys are passed over, but a wrong type rejects the
// whole payload: {"noInternet": true} sets one flag, {"noInternet": 1} gives nothing.
std::optional<InstanceHandOver> instanceHandOverFromJson(const nlohmann::json& payload) {
    if (!payload.is_object()) return std::nullopt;
    InstanceHandOver handOver;
    for (const auto& [key, flag] : {std::pair{"fromService", &handOver.fromService},
                                    std::pair{"noInternet", &handOver.noInternet},
                                    std::pair{"shutdownRequest", &handOver.shutdownRequest},
                                    std::pair{"minVersionWarning", &handOver.minVersionWarning}}) {
        const auto found = payload.find(key);
        if (found == payload.end()) continue;
        if (!found->is_boolean()) return std::nullopt;
        *flag = found->get<bool>();
    }
    if (const auto uri = payload.find("uri"); uri != payload.end()) {
        if (!uri->is_string()) return std::nullopt;
        handOver.uri = uri->get<std::string>();
    }
    return handOver;
}

bool handOverToRunningInstance(const InstanceHandOver& handOver, std::chrono::milliseconds limit) {
    if (!someoneMayListen()) {
        spdlog::info("The running instance takes no hand-overs");
        return false;
    }
    // Declared before the socket, which is given a pointer to it, so that it is destroyed after
    // the socket.
    AnswerHandler answer;
    IPCSocket socket(&answer, instanceAddress(), IPCEndpointType::Req, 0);
    if (socket.open().failed() || socket.connect().failed() ||
        socket.setReceiveTimeout(static_cast<int>(limit.count())).failed()) {
        return false;
    }
    // A socket file that a crashed instance left behind takes no connection.
    const auto connectEnd = std::chrono::steady_clock::now() + kConnectLimit;
    while (socket.currentConnections() <= 0) {
        if (std::chrono::steady_clock::now() >= connectEnd) {
            spdlog::info("The running instance takes no hand-overs");
            return false;
        }
        sleepForMilliseconds(10);
    }
    spdlog::info("Handing over to the running instance: {}", describe(handOver));
    if (ErrorCode error = socket.send(kHandOverType, "", toJson(handOver)); error.failed()) {
        spdlog::warn("The hand-over could not be sent: {}", error.toString());
        return false;
    }
    // The answer reaches the handler during receive. False does not prove that nothing happens on
    // the other side: an instance that answers after the limit still emits its signal.
    if (ErrorCode error = socket.receive(); error.failed() || answer.answer != kTakenType) {
        spdlog::warn("The running instance did not take the hand-over{}", answer.answer.empty() ? " in time" : "");
        return false;
    }
    spdlog::info("The running instance took the hand-over");
    return true;
}

InstanceHandOverReceiver::InstanceHandOverReceiver()
    : socket_(this, instanceAddress(), IPCEndpointType::Rep, kNonBlockingSend) {
    socket_.setReceiveLimit(kServiceReceiveLimit);
}

// The notifier watches the socket's descriptor and must go before the socket does.
InstanceHandOverReceiver::~InstanceHandOverReceiver() { notifier_.reset(); }

ErrorCode InstanceHandOverReceiver::open() {
    if (ErrorCode error = socket_.open(); error.failed()) return error;
    const int descriptor = socket_.receiveDescriptor();
    if (descriptor < 0) return makeVelkCode(VelkIpcFailure, "no receive descriptor", instanceAddress());
    notifier_ = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { socket_.receiveNow(); });
    return {};
}

ErrorCode InstanceHandOverReceiver::handleMessage(const IPCMessageData& message) {
    std::optional<InstanceHandOver> handOver;
    if (message.messageType == kHandOverType) handOver = instanceHandOverFromJson(message.payload);
    // An unknown type and a malformed payload both end here; the refusal spares the other start
    // the wait for its limit.
    if (!handOver) {
        spdlog::warn("Unreadable hand-over from another instance: {}", textForLog(message.messageType));
        return socket_.send(kRefusedType, "", nullptr);
    }
    spdlog::info("Hand-over from another instance: {}", describe(*handOver));
    // The timer's call below holds its own copy, as it runs after this method has returned. If the
    // answer cannot be sent, the signal still follows, and the error goes back to the socket.
    const ErrorCode answered = socket_.send(kTakenType, "", nullptr);
    // The work runs after the answer has gone, outside the socket's receive.
    QTimer::singleShot(0, this, [this, taken = *handOver] { emit handedOver(taken); });
    return answered;
}

}  // namespace Brannor::Velk
