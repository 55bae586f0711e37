/*
 * Pins down the JSON form of the payload records: the key names, the value types accepted for them
 * and how numbers are converted. The first test hands checkRecordMapping a filled record, its
 * expected JSON and a list naming some or all of its keys. The other tests call fromJson and
 * toJson directly with payloads built by hand. fromJson returns an empty optional for a payload it
 * refuses, so many checks compare optionals or ask whether there is a value.
 */
#include "ipc/PayloadRecords.h"

#include "RecordMappingCheck.h"

#include <gtest/gtest.h>

namespace Brannor::Velk {
namespace {

using nlohmann::json;
using Testing::checkRecordMapping;

// The peer version passed to the direct conversions; by default it is 0.1, as
// ProtocolVersionNumbers checks.
const ProtocolVersion kPeer;

TEST(PayloadRecords, EveryRecordMapsItsKeys) {
    {
        // The checks run inside a shared helper, so a failure there would not show which record it
        // belongs to; the trace adds the name.
        SCOPED_TRACE("ClientConnectionData");
        // A version pair is written as one number, major times 1000 plus minor: {1, 2} becomes
        // 1002 and {0, 1} becomes 1.
        ClientConnectionData r{"app-id", "ipc://Prod1.2abc", "Prod", "1.2", true, {1, 2}, {0, 1}, 4711, "", 1};
        checkRecordMapping(r,
                           {{"clientAppID", "app-id"}, {"senderID", "ipc://Prod1.2abc"}, {"applicationName", "Prod"},
                            {"applicationVersion", "1.2"}, {"allowMultipleInstances", true}, {"protocolVersion", 1002},
                            {"minProtocolVersion", 1}, {"processID", 4711}, {"value", 1}},
                           {"senderID", "applicationName", "applicationVersion", "allowMultipleInstances",
                            "protocolVersion", "minProtocolVersion", "processID"});
    }
    {
        SCOPED_TRACE("ConnectResponse");
        checkRecordMapping(ConnectResponse{0, true}, {{"environmentType", 0}, {"connectionSuccesful", true}},
                           {"environmentType", "connectionSuccesful"});
    }
    {
        SCOPED_TRACE("DisconnectRequest");
        checkRecordMapping(DisconnectRequest{"ipc://c", 1}, {{"senderID", "ipc://c"}, {"value", 1}}, {"senderID", "value"});
    }
    {
        SCOPED_TRACE("GuiConnectRequest");
        checkRecordMapping(GuiConnectRequest{{0, 1}, {2, 0}}, {{"protocolVersion", 1}, {"minProtocolVersion", 2000}},
                           {"protocolVersion", "minProtocolVersion"});
    }
    {
        SCOPED_TRACE("AtrionContentRequest");
        AtrionContentRequest r{"Brannor", "App", "Pro", "3.1", "de", "trial", "{guid}", "ipc://rt", 7};
        checkRecordMapping(r,
                           {{"company", "Brannor"}, {"applicationName", "App"}, {"applicationDerivate", "Pro"},
                            {"applicationVersion", "3.1"}, {"language", "de"}, {"licenseType", "trial"},
                            {"value", "{guid}"}, {"senderID", "ipc://rt"}, {"requestID", 7}},
                           {"applicationName", "applicationDerivate", "applicationVersion", "language", "licenseType",
                            "senderID"});
    }
    {
        SCOPED_TRACE("AtrionContentDownloadResult");
        checkRecordMapping(AtrionContentDownloadResult{-5, true, "/c/content.json"},
                           {{"requestID", -5}, {"success", true}, {"value", "/c/content.json"}},
                           {"requestID", "success", "value"});
    }
    {
        SCOPED_TRACE("VersionCheckRequest");
        checkRecordMapping(VersionCheckRequest{"linux", "1.0", "{g}", 3, "ipc://rt"},
                           {{"platform", "linux"}, {"version", "1.0"}, {"value", "{g}"}, {"requestID", 3},
                            {"senderID", "ipc://rt"}},
                           {"platform", "value", "requestID", "senderID"});
    }
    {
        SCOPED_TRACE("VersionCheckResult");
        checkRecordMapping(VersionCheckResult{3, "1.0.1", "m-data", "2.0", "M-data"},
                           {{"requestID", 3}, {"maintenanceVersion", "1.0.1"}, {"maintenanceVersionData", "m-data"},
                            {"majorVersion", "2.0"}, {"majorVersionData", "M-data"}},
                           {"requestID", "maintenanceVersion", "majorVersion"});
    }
    {
        SCOPED_TRACE("ShutdownForInstallationRequest");
        checkRecordMapping(ShutdownForInstallationRequest{"Update", "/opt/x/lib.so", false},
                           {{"title", "Update"}, {"module", "/opt/x/lib.so"}, {"shutdownVelkClients", false}},
                           {"title", "module", "shutdownVelkClients"});
    }
    {
        SCOPED_TRACE("InternetStatus");
        checkRecordMapping(InternetStatus{true}, {{"internetConnected", true}}, {"internetConnected"});
    }
    {
        SCOPED_TRACE("value records");
        checkRecordMapping(IntValueMessage{2}, {{"value", 2}}, {"value"});
        checkRecordMapping(BoolValueMessage{true}, {{"value", true}}, {"value"});
        checkRecordMapping(StringValueMessage{"ipc://p"}, {{"value", "ipc://p"}}, {"value"});
    }
}

TEST(PayloadRecords, ProtocolVersionNumbers) {
    // The results match cutting the number to a whole one and then splitting it by 1000, with both
    // steps going toward zero: 2.9 becomes 2 and so 0.2, and -1002 becomes -1 and -2. Booleans
    // count as 1 and 0. 4294967297 is 2^32 + 1, whose low 32 bits are 1. The floating-point 1e12
    // does not fit 32 bits and is refused, as are text and null.
    struct Case {
        json number;
        std::optional<ProtocolVersion> version;
    } cases[] = {
        {1, ProtocolVersion{0, 1}},         {1002, ProtocolVersion{1, 2}}, {2000, ProtocolVersion{2, 0}},
        {-1, ProtocolVersion{0, -1}},       {-1002, ProtocolVersion{-1, -2}}, {2.9, ProtocolVersion{0, 2}},
        {-2.9, ProtocolVersion{0, -2}},     {true, ProtocolVersion{0, 1}}, {false, ProtocolVersion{0, 0}},
        {4294967297ULL, ProtocolVersion{0, 1}},  // kept in 32 bits
        {1e12, std::nullopt},               {"1", std::nullopt},           {nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        // The minimum version stays valid in each case, so only the number under test decides
        // whether the record is read.
        const auto read = fromJson<GuiConnectRequest>({{"protocolVersion", c.number}, {"minProtocolVersion", 1}}, kPeer);
        EXPECT_EQ(read.has_value(), c.version.has_value()) << c.number.dump();
        // If just one side has a value, the check above has already failed; reading an empty
        // optional here would be undefined.
        if (read && c.version) {
            EXPECT_EQ(read->protocolVersion, *c.version) << c.number.dump();
        }
    }
    // The way back: 1 * 1000 + 2 = 1002. The current and the minimum version both give 1, which is
    // 0.1.
    EXPECT_EQ(protocolVersionToNumber({1, 2}), 1002);
    EXPECT_EQ(protocolVersionToNumber(kCurrentProtocolVersion), 1);
    EXPECT_EQ(protocolVersionToNumber(kMinimumProtocolVersion), 1);
    EXPECT_EQ(ProtocolVersion{}, (ProtocolVersion{0, 1}));
}

TEST(PayloadRecords, ConnectionSuccesfulIsSpelledExactly) {
    EXPECT_TRUE(fromJson<ConnectResponse>({{"environmentType", 2}, {"connectionSuccesful", true}}, kPeer));
    // The single s before "ful" is part of the message format. The usual spelling, different upper
    // and lower case and a doubled final l are all refused, because the expected key is then
    // missing. Renaming the key would therefore stop a peer from understanding the response.
    for (const char* key : {"connectionSuccessful", "ConnectionSuccesful", "connectionsuccesful", "connectionSuccesfull"}) {
        EXPECT_FALSE(fromJson<ConnectResponse>({{"environmentType", 2}, {key, true}}, kPeer)) << key;
    }
}

TEST(PayloadRecords, WholeNumbersAcceptNumbersAndBooleansOnly) {
    // Takes the JSON of a default record and replaces only processID, so a refusal can come only
    // from that value.
    auto processId = [](const json& value) -> std::optional<int32_t> {
        json payload = *toJson(ClientConnectionData{}, kPeer);
        payload["processID"] = value;
        const auto read = fromJson<ClientConnectionData>(payload, kPeer);
        return read ? std::optional<int32_t>(read->processID) : std::nullopt;
    };
    // The fraction is cut off toward zero and not rounded: 42.7 gives 42, not 43, and -42.7 gives
    // -42.
    EXPECT_EQ(processId(42.7), 42);
    EXPECT_EQ(processId(-42.7), -42);
    EXPECT_EQ(processId(true), 1);
    EXPECT_EQ(processId(-7), -7);
    EXPECT_EQ(processId("42"), std::nullopt);
    EXPECT_EQ(processId(json::array({42})), std::nullopt);
    EXPECT_EQ(processId(3e9), std::nullopt);  // no int32 for it
    EXPECT_EQ(processId(json::object()), std::nullopt);
}

TEST(PayloadRecords, SenderAddressIsNeverWritten) {
    ClientConnectionData r;
    r.IPCSocketAddress = "ipc://from-envelope";
    const json written = *toJson(r, kPeer);
    EXPECT_FALSE(written.contains("IPCSocketAddress"));
    // Searches the whole text as well, so the address cannot get out under another key either.
    EXPECT_EQ(written.dump().find("from-envelope"), std::string::npos);
    // An unset request ID is written as -1 and not left out.
    EXPECT_EQ((*toJson(AtrionContentRequest{}, kPeer))["requestID"], -1);
}

TEST(PayloadRecords, LoginPressedResponseDefaultsToSuccess) {
    // Null, an empty object, an array and an object without the key all read as success. A key
    // that is present has to hold a boolean: 0 and null make the whole payload unreadable and are
    // not taken as false.
    struct Case {
        json payload;
        std::optional<bool> success;
    } cases[] = {
        {nullptr, true}, {json::object(), true}, {json::array(), true}, {{{"other", 1}}, true},
        {{{"loginPressedSuccess", false}}, false}, {{{"loginPressedSuccess", true}}, true},
        {{{"loginPressedSuccess", 0}}, std::nullopt}, {{{"loginPressedSuccess", nullptr}}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto read = fromJson<LoginPressedResponse>(c.payload, kPeer);
        EXPECT_EQ(read ? std::optional<bool>(read->loginPressedSuccess) : std::nullopt, c.success) << c.payload.dump();
    }
    EXPECT_EQ(*toJson(LoginPressedResponse{false}, kPeer), json({{"loginPressedSuccess", false}}));
}

TEST(PayloadRecords, ProtocolHandlerMessageNeedsATextUri) {
    // The additional key x is ignored; only uri has to be there.
    EXPECT_EQ(fromJson<ProtocolHandlerMessage>({{"uri", "net-brannor-qorvane://signin"}, {"x", 1}}, kPeer),
              std::optional<ProtocolHandlerMessage>(ProtocolHandlerMessage{"net-brannor-qorvane://signin"}));
    // In order: a number as uri, a different key, an array that merely contains the word, null, a
    // bare string and a null uri. None of them offers text under the key uri.
    for (const json& bad : {json({{"uri", 5}}), json({{"url", "x"}}), json::array({"uri", "x"}), json(nullptr),
                            json("uri"), json({{"uri", nullptr}})}) {
        EXPECT_FALSE(fromJson<ProtocolHandlerMessage>(bad, kPeer).has_value()) << bad.dump();
    }
    EXPECT_EQ(*toJson(ProtocolHandlerMessage{"u"}, kPeer), json({{"uri", "u"}}));
}

}  // namespace
}  // namespace Brannor::Velk
