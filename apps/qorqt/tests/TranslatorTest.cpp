/*
 * Checks the translation between IPC messages and the GUI client's calls in both directions.
 * Incoming messages go through handleMessage to a recording forwarder, and the tests compare the
 * recorded calls, the forwarded state and the returned code. Outgoing messages are built by the
 * translator's methods and compared with the expected type and payload. No socket or service takes
 * part, so a failure points to the translation or to the JSON conversion it uses.
 */
#include "GuiIPCMessageTranslator.h"
#include "LogCapture.h"
#include "ScriptedServicePeer.h"
#include "foundation/VelkErrorCategory.h"
#include "ipc/HollinUIState.h"

#include <gtest/gtest.h>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;
using nlohmann::json;

namespace {

// Turns each forwarded call into a text, with a boolean argument appended after a colon, so that
// one list comparison checks which calls came, in what order and with which value.
struct RecordingForwarder final : IGuiClientForwarder {
    void setPingAnswered() override { calls.push_back("setPingAnswered"); }
    ErrorCode forwardConnectResponse(const HollinUIState& s) override { return note("connectResponse", s); }
    ErrorCode forwardLoginStatusChanged(const HollinUIState& s) override { return note("loginStatusChanged", s); }
    ErrorCode forwardLogoutResponse(const LogoutResponse& r) override {
        calls.push_back(std::string("logoutResponse:") + (r.value ? "true" : "false"));
        state = r.uiState;
        return {};
    }
    ErrorCode forwardLoginInProgress() override { return note("loginInProgress"); }
    ErrorCode forwardUpdateNotificationState(const NotificationsState& n) override {
        state.notificationsState = n;
        return note("updateNotificationState");
    }
    ErrorCode forwardInternetStatus(bool c) override { return note(std::string("internetStatus:") + (c ? "true" : "false")); }
    ErrorCode forwardRetryPendingConsumesResponse() override { return note("retryPendingConsumesResponse"); }
    // The two overloads leave different texts: a payload with false gives
    // "loginPressedResponse:false", while the overload without an argument gives
    // "loginPressedResponse:offline". A mix-up between them therefore shows in the comparison.
    ErrorCode forwardLoginPressedResponse(bool s) override {
        return note(std::string("loginPressedResponse:") + (s ? "true" : "false"));
    }
    ErrorCode forwardLoginPressedResponse() override { return note("loginPressedResponse:offline"); }
    // Records the call first and then returns the code chosen by the test, which lets a test see
    // whether the translator passes a forwarder's failure on.
    ErrorCode forwardProtocolHandlerResponse(bool s) override {
        note(std::string("protocolHandlerResponse:") + (s ? "true" : "false"));
        return protocolHandlerResult;
    }
    // Replaces the kept state at each call; a call that brings no state leaves the defaults
    // behind.
    ErrorCode note(std::string call, const HollinUIState& s = {}) {
        calls.push_back(std::move(call));
        state = s;
        return {};
    }
    std::vector<std::string> calls;
    HollinUIState state;
    ErrorCode protocolHandlerResult;
};

// Sets values in both the core state and the notifications, so that a round trip which loses
// either part no longer compares equal.
HollinUIState signedInState() {
    HollinUIState s;
    s.coreState.loggedInState = 1;
    s.coreState.userLoginInfo = {"Ann", "ann@example.com"};
    s.notificationsState.nointernetwarning = true;
    return s;
}

// One row of the table: the message that goes in, the expected value of the returned code and the
// expected calls. An empty call list means that nothing may reach the forwarder.
struct Case {
    const char* name;
    std::string type;
    json payload;
    int result;
    std::vector<std::string> calls;
};

// Every message of the table with good and damaged payloads: an unreadable payload never reaches
// the GUI client.
TEST(TranslatorTest, IncomingMessagesWithGoodAndDamagedPayloads) {
    const json state = uiStateJson(signedInState());
    const json notifications = state["notificationsState"];
    // The rows show three outcomes. A good payload is forwarded and gives 0. A damaged state,
    // notification, sign-out or hand-over payload gives 1 and no call. The internet and sign-in
    // answers are lenient: {"internetConnected": "no"} gives 0 and no call, just like an unknown
    // message type. For the sign-in answer a null payload and an empty object differ: the first is
    // forwarded as offline, the second is ignored.
    const std::vector<Case> cases = {
        {"ping answer", "pingRsp", nullptr, 0, {"setPingAnswered"}},
        {"connect answer", "connectResponse", state, 0, {"connectResponse"}},
        {"connect answer without state", "connectResponse", nullptr, 1, {}},
        {"connect answer that is text", "connectResponse", "state", 1, {}},
        {"connect answer with a wrongly typed core state",
         "connectResponse",
         {{"coreState",
           {{"environmentType", "prod"}, {"hasInternet", true}, {"loggedInState", 0}, {"userLoginInfo", json::object()}}}},
         1,
         {}},
        {"sign-in state", "loginStatusChanged", state, 0, {"loginStatusChanged"}},
        {"sign-in state damaged", "loginStatusChanged", json::array({1, 2}), 1, {}},
        {"sign-out answer", "logoutResponse", *toJson(LogoutResponse{true, signedInState()}, {}), 0, {"logoutResponse:true"}},
        {"sign-out answer damaged", "logoutResponse", {{"value", "yes"}}, 1, {}},
        {"sign-in in progress", "loginInProgress", nullptr, 0, {"loginInProgress"}},
        {"notifications", "updatenotificationstate", notifications, 0, {"updateNotificationState"}},
        {"notifications damaged", "updatenotificationstate", {{"shutdownWarning", "maybe"}}, 1, {}},
        {"notifications missing", "updatenotificationstate", nullptr, 1, {}},
        {"internet", "internetStatus", {{"internetConnected", false}}, 0, {"internetStatus:false"}},
        {"internet without its key", "internetStatus", json::object(), 0, {}},
        {"internet with a wrong type", "internetStatus", {{"internetConnected", "no"}}, 0, {}},
        {"retry answer", "retryPendingConsumesResponse", nullptr, 0, {"retryPendingConsumesResponse"}},
        {"sign-in answer", "loginPressedResponse", {{"loginPressedSuccess", false}}, 0, {"loginPressedResponse:false"}},
        // Without payload: the service is offline.
        {"sign-in answer without payload", "loginPressedResponse", nullptr, 0, {"loginPressedResponse:offline"}},
        {"sign-in answer damaged", "loginPressedResponse", {{"loginPressedSuccess", 3}}, 0, {}},
        {"sign-in answer without its key", "loginPressedResponse", json::object(), 0, {}},
        {"hand-over answer", "protocolHandlerResponse", {{"value", true}}, 0, {"protocolHandlerResponse:true"}},
        {"hand-over answer damaged", "protocolHandlerResponse", {{"value", "true"}}, 1, {}},
        {"hand-over answer missing", "protocolHandlerResponse", nullptr, 1, {}},
        {"unknown type", "somethingElse", {{"value", 1}}, 0, {}},
        {"type in the wrong case", "PingRsp", nullptr, 0, {}},
    };
    for (const Case& c : cases) {
        // Fresh for each row, so that neither a log line nor a recorded call of an earlier row can
        // satisfy the checks of this one.
        LogCapture log;
        RecordingForwarder forwarder;
        GuiIPCMessageTranslator translator(forwarder, ProtocolVersion{0, 1});
        const ErrorCode result = translator.handleMessage({"ipc://velk.gui.service", "", c.type, c.payload});
        EXPECT_EQ(result.value, c.result) << c.name;
        // The value 1 alone does not tell whose error it is, so a failure must also carry the Velk
        // category.
        if (result.failed()) {
            EXPECT_EQ(result.category, &velkErrorCategory()) << c.name;
        }
        EXPECT_EQ(forwarder.calls, c.calls) << c.name;
        // Compares two booleans: the log line must be there for each type except "pingRsp", where
        // it must be absent. "PingRsp" counts as an unknown type and is therefore logged, although
        // it is not forwarded.
        EXPECT_EQ(log.contains("debug|GuiAppSocket received: " + c.type), c.type != "pingRsp") << c.name;
    }
}

// Covers what the table leaves out: the content of the forwarded state, and the forwarder's own
// result as the return value of handleMessage.
TEST(TranslatorTest, ForwardedStateAndTheHandOverResultReachTheCaller) {
    RecordingForwarder forwarder;
    GuiIPCMessageTranslator translator(forwarder, ProtocolVersion{0, 1});
    translator.handleMessage({"", "", "connectResponse", uiStateJson(signedInState())});
    EXPECT_EQ(forwarder.state, signedInState());

    // The payload below is readable, so the failure can come from the forwarder alone. Its value
    // false is an ordinary answer and not an error.
    forwarder.protocolHandlerResult = makeVelkCode(VelkIpcFailure);
    EXPECT_EQ(translator.handleMessage({"", "", "protocolHandlerResponse", {{"value", false}}}).value, VelkIpcFailure);
}

TEST(TranslatorTest, OutgoingMessagesAndTheirPayloads) {
    // Must exist before the table below, because the messages are built, and logged, while the
    // table is being initialised.
    LogCapture log;
    RecordingForwarder forwarder;
    GuiIPCMessageTranslator translator(forwarder, ProtocolVersion{0, 1});
    // Each pair holds the built message and the expected one. The type on the wire can differ from
    // the method's name: dismissedWarning(2) becomes "flushRetryQueue" with value 2, and retry()
    // becomes "retryPendingConsumes". With ProtocolVersion{0, 1}, connect() sends 1 both as
    // protocolVersion and as minProtocolVersion.
    const std::vector<std::pair<IPCMessageTypeAndPayload, IPCMessageTypeAndPayload>> cases = {
        {translator.connect(), {"connect", {{"protocolVersion", 1}, {"minProtocolVersion", 1}}}},
        {translator.disconnect(), {"disconnect", nullptr}},
        {translator.ping(), {"ping", nullptr}},
        {translator.loginPressed(), {"loginPressed", nullptr}},
        {translator.logoutPressed(false), {"logoutPressed", {{"value", false}}}},
        {translator.dismissedWarning(2), {"flushRetryQueue", {{"value", 2}}}},
        {translator.retry(), {"retryPendingConsumes", nullptr}},
        {translator.installationCancelled(), {"shutdownForInstallationCancelled", nullptr}},
    };
    for (const auto& [built, expected] : cases) EXPECT_EQ(built, expected) << expected.messageType;
    // The ping is logged when it is sent, whereas connect must not appear under this wording at
    // any log level.
    EXPECT_TRUE(log.contains("debug|GuiIPCMessageTranslator sending: ping"));
    EXPECT_FALSE(log.anyLineContains("sending: connect"));
}

}  // namespace
