/*
 * Checks how the UI state records turn into JSON and back, and the texts made from them for the
 * log. The reading rules depend on depth: a nested record that lacks a needed key becomes its
 * default, a value of the wrong type anywhere makes the whole read fail, and the outermost record
 * must have its own needed keys. Most tests write a full sample, change one spot in the JSON and
 * read it again, so that whatever else differs afterwards is due to that change.
 */
#include "ipc/HollinUIState.h"

#include "RecordMappingCheck.h"

#include <gtest/gtest.h>

namespace Brannor::Velk {
namespace {

using nlohmann::json;
using Testing::checkRecordMapping;

const ProtocolVersion kPeer;

// genericErrorMessage is missing here because an unset error is left out instead of written as
// null. The process list is a text, so an empty list appears as "".
const json kDefaultStateJson = {
    {"coreState",
     {{"environmentType", 2},
      {"hasInternet", true},
      {"loggedInState", 0},
      {"userLoginInfo", {{"username", ""}, {"email", ""}}},
      {"clientAppName", ""}}},
    {"notificationsState",
     {{"nointernetwarning", false},
      {"showMinimumVersionWarning", false},
      {"shutdownWarning", false},
      {"shutdownMessage", {{"title", ""}, {"processes", ""}, {"shutdownVelkClients", true}}}}}};

// Every field differs from its default. A key that is dropped, or a fallback that reaches too far,
// therefore shows up in a comparison.
HollinUIState sampleState() {
    HollinUIState s;
    s.coreState = {1, false, 1, {"Ann", "ann@example.org"}, "Prod"};
    s.notificationsState.genericErrorMessage = GenericErrorMessage{"Oops"};
    s.notificationsState.shutdownMessage = {"Update", {"a.exe", "b.exe"}, false};
    s.notificationsState.nointernetwarning = true;
    s.notificationsState.showMinimumVersionWarning = true;
    s.notificationsState.shutdownWarning = true;
    return s;
}

TEST(HollinUIState, DefaultsWriteTheDocumentedObject) {
    EXPECT_EQ(*toJson(HollinUIState{}, kPeer), kDefaultStateJson);
    EXPECT_EQ(fromJson<HollinUIState>(kDefaultStateJson, kPeer), std::optional<HollinUIState>(HollinUIState{}));

    HollinUIState withEmptyError;
    // The error is present but has empty text. It must come back present, or an error without
    // words would vanish on the way.
    withEmptyError.notificationsState.genericErrorMessage = GenericErrorMessage{};
    const auto back = fromJson<HollinUIState>(*toJson(withEmptyError, kPeer), kPeer);
    ASSERT_TRUE(back.has_value());
    ASSERT_TRUE(back->notificationsState.genericErrorMessage.has_value());
    EXPECT_EQ(*back, withEmptyError);
}

TEST(HollinUIState, EveryRecordMapsItsKeys) {
    const HollinUIState s = sampleState();
    json stateJson = *toJson(s, kPeer);
    EXPECT_EQ(stateJson["notificationsState"]["shutdownMessage"]["processes"], "a.exe;b.exe");
    EXPECT_EQ(stateJson["notificationsState"]["genericErrorMessage"], json({{"genericErrorMessage", "Oops"}}));
    {
        SCOPED_TRACE("HollinUIState");
        checkRecordMapping(s, stateJson, {"coreState"});
    }
    {
        SCOPED_TRACE("CoreState");
        // clientAppName is not among the listed keys, nor is email for UserLoginInfo below, where
        // a later test reads a user from the name alone.
        checkRecordMapping(s.coreState, stateJson["coreState"],
                           {"environmentType", "hasInternet", "loggedInState", "userLoginInfo"});
    }
    {
        SCOPED_TRACE("NotificationsState");
        checkRecordMapping(s.notificationsState, stateJson["notificationsState"],
                           {"showMinimumVersionWarning", "nointernetwarning", "shutdownWarning", "shutdownMessage"},
                           {"genericErrorMessage"});
    }
    {
        SCOPED_TRACE("ShutdownRequest");
        checkRecordMapping(s.notificationsState.shutdownMessage, stateJson["notificationsState"]["shutdownMessage"],
                           {"processes", "title", "shutdownVelkClients"});
    }
    {
        SCOPED_TRACE("UserLoginInfo");
        checkRecordMapping(s.coreState.userLoginInfo, stateJson["coreState"]["userLoginInfo"], {"username"});
    }
    {
        SCOPED_TRACE("GenericErrorMessage");
        checkRecordMapping(GenericErrorMessage{"x"}, {{"genericErrorMessage", "x"}}, {"genericErrorMessage"});
    }
    {
        SCOPED_TRACE("UserLoginStatus");
        checkRecordMapping(UserLoginStatus{true, "Ann", "a@b"}, {{"loggedIn", true}, {"username", "Ann"}, {"email", "a@b"}},
                           {"loggedIn", "username"});
    }
    {
        SCOPED_TRACE("LogoutResponse");
        // The response is flat: value stands beside coreState and notificationsState, not around
        // them.
        json logout = stateJson;
        logout["value"] = true;
        checkRecordMapping(LogoutResponse{true, s}, logout, {"coreState"});
    }
}

TEST(HollinUIState, ProcessListsTravelAsOneText) {
    struct Case {
        std::vector<std::string> processes;
        std::string text;
        std::vector<std::string> readBack;
    } cases[] = {
        {{"a.exe", "b.exe"}, "a.exe;b.exe", {"a.exe", "b.exe"}},
        {{}, "", {}},
        {{"a;b"}, "a;b", {"a", "b"}},
    };
    // The names are joined with ; and split at it again without any escaping, so the single name
    // "a;b" is read back as two. An empty list gives "" and comes back empty, not as one empty
    // name.
    for (const Case& c : cases) {
        const json written = *toJson(ShutdownRequest{"t", c.processes, true}, kPeer);
        EXPECT_EQ(written["processes"], c.text);
        const auto read = fromJson<ShutdownRequest>(written, kPeer);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->processes, c.readBack);
    }
}

TEST(HollinUIState, IncompleteNestedPartsFallBackToDefaults) {
    const HollinUIState s = sampleState();
    const json full = *toJson(s, kPeer);
    // Each call works on a fresh copy of the full JSON, so the changes do not add up.
    auto readWith = [&](const std::function<void(json&)>& change) {
        json doc = full;
        change(doc);
        return fromJson<HollinUIState>(doc, kPeer);
    };

    const auto noUser = readWith([](json& d) { d["coreState"].erase("userLoginInfo"); });
    ASSERT_TRUE(noUser.has_value());
    // The default replaces all of coreState, not just the missing user: the sample's
    // environmentType 1 becomes 2 again. The notifications beside it keep their values.
    EXPECT_EQ(noUser->coreState, CoreState{});
    EXPECT_EQ(noUser->notificationsState, s.notificationsState);

    const auto emailOnly = readWith([](json& d) { d["coreState"]["userLoginInfo"] = {{"email", "a@b"}}; });
    ASSERT_TRUE(emailOnly.has_value());
    // The name is the needed key, so an email alone is given up with the rest of the record, while
    // loggedInState one level up survives.
    EXPECT_EQ(emailOnly->coreState.userLoginInfo, UserLoginInfo{});
    EXPECT_EQ(emailOnly->coreState.loggedInState, 1);

    const auto nameOnly = readWith([](json& d) { d["coreState"]["userLoginInfo"] = {{"username", "Bo"}}; });
    ASSERT_TRUE(nameOnly.has_value());
    EXPECT_EQ(nameOnly->coreState.userLoginInfo, (UserLoginInfo{"Bo", ""}));

    // A text where an object belongs is treated like an incomplete record, unlike a wrong type in
    // a simple field, which fails the whole read.
    const auto userNotObject = readWith([](json& d) { d["coreState"]["userLoginInfo"] = "Ann"; });
    ASSERT_TRUE(userNotObject.has_value());
    EXPECT_EQ(userNotObject->coreState.userLoginInfo, UserLoginInfo{});

    const auto errorWithoutText = readWith([](json& d) { d["notificationsState"]["genericErrorMessage"] = {{"x", 1}}; });
    ASSERT_TRUE(errorWithoutText.has_value());
    // For the optional error the fallback is no error at all, not one with empty text.
    EXPECT_FALSE(errorWithoutText->notificationsState.genericErrorMessage.has_value());
    EXPECT_EQ(errorWithoutText->notificationsState.shutdownMessage, s.notificationsState.shutdownMessage);
    EXPECT_TRUE(errorWithoutText->notificationsState.nointernetwarning);

    const auto noShutdownTitle = readWith([](json& d) { d["notificationsState"]["shutdownMessage"].erase("title"); });
    ASSERT_TRUE(noShutdownTitle.has_value());
    EXPECT_EQ(noShutdownTitle->notificationsState.shutdownMessage, ShutdownRequest{});
    // The flag belongs to the outer record and stays true although its message was replaced by the
    // default.
    EXPECT_TRUE(noShutdownTitle->notificationsState.shutdownWarning);

    const auto noCoreKeys = readWith([](json& d) { d["coreState"] = json::object(); });
    ASSERT_TRUE(noCoreKeys.has_value());
    EXPECT_EQ(noCoreKeys->coreState, CoreState{});
}

TEST(HollinUIState, WrongTypesAnywhereMakeTheStateUnreadable) {
    const json full = *toJson(sampleState(), kPeer);
    // In each change the key is present with the wrong type. Null is no substitute for a text, 1
    // is no bool, and the process list is not accepted as an array.
    const std::vector<std::function<void(json&)>> changes = {
        [](json& d) { d["coreState"]["hasInternet"] = "true"; },
        [](json& d) { d["coreState"]["userLoginInfo"]["email"] = 1; },
        [](json& d) { d["coreState"]["clientAppName"] = nullptr; },
        [](json& d) { d["notificationsState"]["shutdownMessage"]["processes"] = json::array({"a.exe"}); },
        [](json& d) { d["notificationsState"]["genericErrorMessage"]["genericErrorMessage"] = false; },
        [](json& d) { d["notificationsState"]["shutdownWarning"] = 1; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        json doc = full;
        changes[i](doc);
        EXPECT_FALSE(fromJson<HollinUIState>(doc, kPeer).has_value()) << i << ": " << doc.dump();
    }
    // A missing coreState fails at the top level, whereas the empty object in the test above gave
    // a default CoreState.
    json noCore = full;
    noCore.erase("coreState");
    EXPECT_FALSE(fromJson<HollinUIState>(noCore, kPeer).has_value());
}

TEST(HollinUIState, ReadIntoLeavesTheTargetAloneOnFailure) {
    const HollinUIState s = sampleState();
    HollinUIState target = s;
    // environmentType 0 is valid and differs from the sample's 1, so writing fields straight into
    // the target before meeting the bad hasInternet would be noticed.
    EXPECT_FALSE(fromJson(json({{"coreState", {{"hasInternet", "x"}, {"environmentType", 0}, {"loggedInState", 0},
                                                {"userLoginInfo", nullptr}}}}),
                          kPeer, target));
    EXPECT_EQ(target, s);
    EXPECT_TRUE(fromJson(kDefaultStateJson, kPeer, target));
    EXPECT_EQ(target, HollinUIState{});

    ShutdownRequest request = s.notificationsState.shutdownMessage;
    // Read on its own, a request without its keys fails and leaves the target as it was; inside a
    // state the same gap would give a default request.
    EXPECT_FALSE(fromJson(json::object(), kPeer, request));
    EXPECT_EQ(request, s.notificationsState.shutdownMessage);
}

TEST(HollinUIState, LogTexts) {
    EXPECT_EQ(loggedInStateName(0), "Initial");
    EXPECT_EQ(loggedInStateName(1), "Logged In");
    EXPECT_EQ(loggedInStateName(2), "(unknown state)");
    EXPECT_EQ(startModeName(0), "(Unknown)");
    EXPECT_EQ(startModeName(1), "Login");
    EXPECT_EQ(startModeName(2), "No Internet");
    EXPECT_EQ(startModeName(3), "Shutdown for Update");
    EXPECT_EQ(startModeName(4), "Minimum Version Warning");

    NotificationsState n;
    EXPECT_EQ(notificationsSummary(n), "(No notifications)");
    n.nointernetwarning = true;
    // The heading depends on any notification being set, but only shutdown and minimum version add
    // a line. A missing connection or an error therefore gives the heading alone.
    EXPECT_EQ(notificationsSummary(n), "Notifications:");
    n = {};
    n.genericErrorMessage = GenericErrorMessage{};
    EXPECT_EQ(notificationsSummary(n), "Notifications:");
    n = {};
    n.shutdownWarning = true;
    n.shutdownMessage.processes = {"a.exe", "b.exe"};
    n.showMinimumVersionWarning = true;
    // The names are joined with a comma here, not with the ; used in the JSON, and the shutdown
    // line comes first whatever the order of setting.
    EXPECT_EQ(notificationsSummary(n), "Notifications:\n- Shutting down clients: a.exe,b.exe\n- Minimum version warning");
    EXPECT_EQ(notificationsStateToText(n), notificationsSummary(n));
}

}  // namespace
}  // namespace Brannor::Velk
