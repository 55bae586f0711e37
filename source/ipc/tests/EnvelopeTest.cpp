/*
 * Checks the text form of IPC messages in both directions, and the JSON helpers used with it.
 * Writing puts address, destination and type into a header object and sets the payload beside it
 * unless it is null or an empty container. Reading gives no message for bad input, in two ways:
 * text that is not JSON is logged, while JSON of another shape is dropped without a line. Tests
 * that look at the log create their LogCapture before the call whose lines they check.
 */
#include "ipc/IPCMessage.h"
#include "ipc/JsonFieldHelpers.h"

#include "foundation/VelkErrorCategory.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

namespace Brannor::Velk {
namespace {

using nlohmann::json;
using Testing::LogCapture;

const std::string kPingText =
    R"({"header":{"IPCSocketAddress":"ipc://velk.gui.service","destinationID":"","messageType":"ping"}})";

TEST(Envelope, WritesCompactSortedTextAndLeavesEmptyPayloadsOut) {
    IPCMessageData ping{"ipc://velk.gui.service", "", "ping", nullptr};
    EXPECT_EQ(serializeIPCMessage(ping), kPingText);

    struct Case {
        json payload;
        std::string tail;  // what follows the header
    } cases[] = {
        {nullptr, "}"},
        {json::object(), "}"},
        {json::array(), "}"},
        {"", R"(,"payload":""})"},
        {0, R"(,"payload":0})"},
        {false, R"(,"payload":false})"},
        {json::array({1, "a"}), R"(,"payload":[1,"a"]})"},
        {{{"zeta", 1}, {"Alpha", {{"b", true}, {"a", -1}}}, {"text", "ä\n\"\\/\x01"}},
         R"(,"payload":{"Alpha":{"a":-1,"b":true},"text":"ä\n\"\\/\u0001","zeta":1}})"},
    };
    for (const Case& c : cases) {
        const std::string text = serializeIPCMessage({"ipc://a", "ipc://b", "t", c.payload});
        EXPECT_EQ(text, R"({"header":{"IPCSocketAddress":"ipc://a","destinationID":"ipc://b","messageType":"t"})" + c.tail)
            << c.payload.dump();
    }
}

TEST(Envelope, InvalidUtf8IsWrittenWithReplacementCharacters) {
    // The cut-off lead byte c3 gives one replacement character (ef bf bd), and the two stray bytes
    // ff fe give one each. Bad bytes in a name therefore never stop a message from being written.
    const std::string text = serializeIPCMessage({"ipc://a", "", "t\xc3", {{"name", "bad\xff\xfe"}}});
    EXPECT_EQ(text, "{\"header\":{\"IPCSocketAddress\":\"ipc://a\",\"destinationID\":\"\",\"messageType\":\"t\xef\xbf\xbd\"},"
                    "\"payload\":{\"name\":\"bad\xef\xbf\xbd\xef\xbf\xbd\"}}");
    EXPECT_TRUE(parseIPCMessage(text).has_value());
}

TEST(Envelope, RoundTripsRecords) {
    const IPCMessageData cases[] = {
        {"ipc://velk.service", "ipc://client", "connectResponse", {{"environmentType", 2}}},
        {"", "", "", ""},
        {"ipc://ü", "d", "x", json::array({nullptr})},
        {"ipc://a", "b", "c", 3.5},
    };
    for (const IPCMessageData& m : cases) {
        const std::optional<IPCMessageData> back = parseIPCMessage(serializeIPCMessage(m));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, m);
    }
    // Empty containers are the exception to an equal round trip: the writer leaves the payload
    // out, so {} comes back as null.
    const std::optional<IPCMessageData> empty = parseIPCMessage(serializeIPCMessage({"a", "b", "c", json::object()}));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->payload.is_null());
}

TEST(Envelope, ReadsExtraMembersAndNullPayloads) {
    const auto extra = parseIPCMessage(
        R"({"trace":1,"header":{"messageType":"ping","x":[],"destinationID":"d","IPCSocketAddress":"ipc://s"}})");
    ASSERT_TRUE(extra.has_value());
    EXPECT_EQ(*extra, (IPCMessageData{"ipc://s", "d", "ping", nullptr}));
    const auto explicitNull = parseIPCMessage(
        R"({"header":{"messageType":"ping","destinationID":"","IPCSocketAddress":""},"payload":null})");
    ASSERT_TRUE(explicitNull.has_value());
    EXPECT_TRUE(explicitNull->payload.is_null());
}

// All of these are valid JSON, so nothing is logged. The three header strings must each be
// present, be strings and match in case: destinationid does not stand in for destinationID.
TEST(Envelope, NonEnvelopesAreDroppedSilently) {
    LogCapture log;
    for (const std::string text : {
             "[]", "\"header\"", "{}", R"({"header":[]})", R"({"header":null})",
             R"({"header":{"IPCSocketAddress":"a","messageType":"t"}})",
             R"({"header":{"IPCSocketAddress":"a","destinationID":"b","messageType":7}})",
             R"({"header":{"IPCSocketAddress":null,"destinationID":"b","messageType":"t"}})",
             R"({"header":{"IPCSocketAddress":"a","destinationid":"b","messageType":"t"}})",
         }) {
        EXPECT_FALSE(parseIPCMessage(text).has_value()) << text;
    }
    EXPECT_EQ(log.text(), "");
}

TEST(Envelope, ParseFailuresLogTwiceWithoutTheReceivedText) {
    const std::string secret = "code=SECRET42";
    // The inputs fail in different places: no text at all, no JSON, a second document after the
    // first, a trailing comment, a raw line break or a bad byte inside a string, and deep nesting.
    // The parser's own message can quote what it last read, which is why the secret is searched
    // for in the log.
    for (const std::string& text : {std::string(), "not json " + secret, kPingText + kPingText,
                                   "{\"header\":{}} // " + secret, "{\"uri\":\"" + secret + "\n\"}",
                                   "{\"a\":\"" + secret + "\xff\"}", std::string(300, '[') + secret}) {
        LogCapture log;
        EXPECT_FALSE(parseIPCMessage(text).has_value());
        const std::vector<std::string> lines = log.lines();
        // This must stop the test on a wrong count, because the next lines index both entries.
        ASSERT_EQ(lines.size(), 2u) << text;
        EXPECT_EQ(lines[0], lines[1]);
        EXPECT_EQ(lines[0].rfind("error|json parse error: ", 0), 0u) << lines[0];
        EXPECT_EQ(log.text().find("SECRET"), std::string::npos) << log.text();
    }
}

TEST(Envelope, ParseJsonLoggedSetsTheErrorOnlyOnFailure) {
    LogCapture log;
    // Starts with a recognisable message, so that a write on the success path would show.
    ErrorCode error = makeVelkCode(12, "untouched");
    ASSERT_TRUE(parseJsonLogged(R"({"a":[1,2]})", error).has_value());
    EXPECT_EQ(error.message, "untouched");
    EXPECT_FALSE(parseJsonLogged("{\"a\":", error).has_value());
    EXPECT_EQ(error.value, VelkGeneralFailure);
    EXPECT_EQ(error.category, &velkErrorCategory());
    EXPECT_TRUE(error.message.empty());
    EXPECT_FALSE(error.details.empty());
    // One call to parseJsonLogged logs one line, and that line carries the same details as the
    // error handed back.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"error|json parse error: " + error.details});
    // Deep but allowed nesting still parses; brackets inside strings do not count.
    EXPECT_TRUE(parseJsonLogged(std::string(200, '[') + std::string(200, ']'), error).has_value());
    EXPECT_TRUE(parseJsonLogged("\"" + std::string(1000, '[') + "\"", error).has_value());
}

TEST(JsonFieldHelpers, ContainsKeysTestsPresenceOnly) {
    // A key with a null value counts as present. Names must match in case, and anything but an
    // object has no keys, even an array holding the same strings.
    const json object = {{"a", nullptr}, {"b", 1}, {"destinationid", ""}};
    EXPECT_TRUE(containsKeys(object, "a", "b"));
    EXPECT_TRUE(containsKeys(object, std::string("b")));
    EXPECT_FALSE(containsKeys(object, "a", "c"));
    EXPECT_FALSE(containsKeys(object, "destinationID"));
    EXPECT_FALSE(containsKeys(json::array({"a", "b"}), "a", "b"));
    EXPECT_FALSE(containsKeys(json(nullptr), "a"));
    EXPECT_FALSE(containsKeys(json("a"), "a"));
}

TEST(JsonFieldHelpers, JoinStrings) {
    EXPECT_EQ(joinStrings({}, ","), "");
    EXPECT_EQ(joinStrings({"x"}, ","), "x");
    // An empty item keeps its place, so two separators stand side by side.
    EXPECT_EQ(joinStrings({"a", "", "b"}, ","), "a,,b");
    EXPECT_EQ(joinStrings({"--a", "--b"}, " "), "--a --b");
    EXPECT_EQ(joinStrings({"a", "b"}, "::"), "a::b");
}

}  // namespace
}  // namespace Brannor::Velk
