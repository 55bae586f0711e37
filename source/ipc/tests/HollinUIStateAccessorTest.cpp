/*
 * Checks the object that keeps the current UI state and changes it through small operations. The
 * on...Changed calls compare the new value with the stored one and log real changes only, while
 * the setters tested here write their fields without a line. Log lines about a user tell whether
 * name and email are set, never their text.
 */
#include "ipc/HollinUIStateAccessor.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

namespace Brannor::Velk {
namespace {

using Testing::LogCapture;
using Lines = std::vector<std::string>;

TEST(HollinUIStateAccessor, StartsWithTheDefaultState) {
    HollinUIStateAccessor accessor;
    EXPECT_EQ(accessor.uiState, HollinUIState{});
    EXPECT_TRUE(accessor.hasInternet());
}

TEST(HollinUIStateAccessor, InternetChangesAreLoggedAndClearTheWarningWhenBack) {
    LogCapture log;
    HollinUIStateAccessor accessor;
    // Internet is present by default, so reporting it as present again is no change and must leave
    // this warning alone. Only the step from absent to present clears it.
    accessor.setNoInternetWarning(true);
    accessor.onHasInternetChanged(true);  // no change
    EXPECT_TRUE(accessor.uiState.notificationsState.nointernetwarning);
    EXPECT_EQ(log.lines(), Lines{});

    accessor.onHasInternetChanged(false);
    EXPECT_FALSE(accessor.hasInternet());
    EXPECT_TRUE(accessor.uiState.notificationsState.nointernetwarning);
    accessor.onHasInternetChanged(true);
    EXPECT_TRUE(accessor.hasInternet());
    EXPECT_FALSE(accessor.uiState.notificationsState.nointernetwarning);
    EXPECT_EQ(log.lines(), (Lines{"info|UIStateAccessor - has internet changed: false",
                                  "info|UIStateAccessor - has internet changed: true",
                                  "info|UIStateAccessor - now has internet so resetting noInternet warning"}));
}

TEST(HollinUIStateAccessor, SignInChangesLogNeitherNameNorEmail) {
    LogCapture log;
    HollinUIStateAccessor accessor;
    // The pair is user name, then email. An empty text counts as not set, which gives "Name set:
    // true, email set: false".
    accessor.onLoggedInStateChanged(1, {"Ann Example", ""});
    EXPECT_EQ(accessor.uiState.coreState.loggedInState, 1);
    EXPECT_EQ(accessor.uiState.coreState.userLoginInfo, (UserLoginInfo{"Ann Example", ""}));

    accessor.onLoggedInStateChanged(1, {"Ann Example", ""});  // no change: nothing
    // With the state still 1 but another user, the line says "user changed" instead of naming the
    // state. Comparing the state alone would keep the old user's name.
    accessor.onLoggedInStateChanged(1, {"Other", "other@example.org"});  // another user, same state
    EXPECT_EQ(accessor.uiState.coreState.loggedInState, 1);
    EXPECT_EQ(accessor.uiState.coreState.userLoginInfo, (UserLoginInfo{"Other", "other@example.org"}));

    accessor.onLoggedInStateChanged(0, {"", "ann@example.org"});
    // A number without a name is accepted, and the log shows it as (unknown state).
    accessor.onLoggedInStateChanged(7, {"Ann Example", "ann@example.org"});
    EXPECT_EQ(accessor.uiState.coreState.userLoginInfo, (UserLoginInfo{"Ann Example", "ann@example.org"}));
    EXPECT_EQ(log.lines(),
              (Lines{"info|UIStateAccessor - loggedInState changed: Logged In. Name set: true, email set: false",
                     "info|UIStateAccessor - user changed. Name set: true, email set: true",
                     "info|UIStateAccessor - loggedInState changed: Initial. Name set: false, email set: true",
                     "info|UIStateAccessor - loggedInState changed: (unknown state). Name set: true, email set: true"}));
    EXPECT_EQ(log.text().find("Ann"), std::string::npos);
    EXPECT_EQ(log.text().find("example.org"), std::string::npos);
    EXPECT_EQ(log.text().find("Other"), std::string::npos);
}

TEST(HollinUIStateAccessor, NotificationOperationsTouchOnlyTheirFields) {
    LogCapture log;
    HollinUIStateAccessor accessor;
    accessor.setEnvironmentType(0);
    accessor.setClientAppName("Prod");
    EXPECT_EQ(accessor.uiState.coreState.environmentType, 0);
    EXPECT_EQ(accessor.uiState.coreState.clientAppName, "Prod");

    NotificationsState warning;
    // Set first so that the later shutdown calls can be shown to leave it alone.
    warning.showMinimumVersionWarning = true;
    accessor.setNotificationsState(warning);
    // One call sets both the message and the shutdownWarning flag, and clearShutdownRequest takes
    // both back to their defaults.
    accessor.setShutdownRequest({"Update", {"a.exe"}, false});
    EXPECT_TRUE(accessor.getNotificationsState().shutdownWarning);
    EXPECT_EQ(accessor.getNotificationsState().shutdownMessage, (ShutdownRequest{"Update", {"a.exe"}, false}));
    accessor.clearShutdownRequest();
    EXPECT_FALSE(accessor.getNotificationsState().shutdownWarning);
    EXPECT_EQ(accessor.getNotificationsState().shutdownMessage, ShutdownRequest{});
    EXPECT_TRUE(accessor.getNotificationsState().showMinimumVersionWarning);

    // An error with empty text is still an error: presence is carried by the optional, not by the
    // text.
    accessor.setGenericErrorMessage({""});
    ASSERT_TRUE(accessor.getNotificationsState().genericErrorMessage.has_value());
    EXPECT_EQ(accessor.getNotificationsState().genericErrorMessage->genericErrorMessage, "");
    // Matters if the getter returns a reference to the stored state, since source and target are
    // then the same object.
    accessor.setNotificationsState(accessor.getNotificationsState());  // self-assignment keeps it
    EXPECT_TRUE(accessor.getNotificationsState().genericErrorMessage.has_value());
    accessor.resetNotifications();
    EXPECT_EQ(accessor.getNotificationsState(), NotificationsState{});
    // Resetting clears the notifications only; the core state set at the start is still there.
    EXPECT_EQ(accessor.getUIState().coreState.clientAppName, "Prod");
    EXPECT_EQ(log.lines(), Lines{});
}

}  // namespace
}  // namespace Brannor::Velk
