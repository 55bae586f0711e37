import QtQuick
import QtTest

MainWindowTestCase {
    name: "Navigation"

    function signedOutStart() {
        mediator.loggedInChanged()
        compare(stack(), "LoginPage | LoadingPage | HomePage")
    }

    function signedInStart() {
        mediator.signIn("ann@example.com", "Ann Example")
        compare(stack(), "HomePage")
    }

    function raise(request) {
        mediator[request] = true
        mediator.notificationPropertiesChanged()
        settle()
    }

    function test_roads_data() {
        return [
            { tag: "start signed out", expected: "LoginPage | LoadingPage | HomePage", steps: function() { signedOutStart() } },
            { tag: "start signed in", expected: "HomePage", steps: function() { signedInStart() } },
            { tag: "connection error", expected: "HOLNConnectionErrorPage | LoadingPage | HomePage",
              steps: function() { mediator.errorConnectingToHollin() } },
            // The link lost twice before it comes back: one error page, which goes once linked again.
            { tag: "connection error again", expected: "HOLNConnectionErrorPage | HomePage", steps: function() {
                signedInStart()
                mediator.errorConnectingToHollin()
                mediator.errorConnectingToHollin()
            } },
            { tag: "linked again while signed in", expected: "HomePage", steps: function() {
                signedInStart()
                mediator.errorConnectingToHollin()
                mediator.connectedToHollin()
            } },
            { tag: "linked again while signed out", expected: "LoginPage | LoadingPage | HomePage", steps: function() {
                signedOutStart()
                mediator.errorConnectingToHollin()
                mediator.connectedToHollin()
                mediator.loggedInChanged()
            } },
            { tag: "linked again after a failed start", expected: "LoginPage | LoadingPage | HomePage", steps: function() {
                mediator.errorConnectingToHollin()
                mediator.connectedToHollin()
                compare(stack(), "LoadingPage | HomePage")
                mediator.loggedInChanged()
            } },
            { tag: "linked without an error page", expected: "LoginPage | LoadingPage | HomePage", steps: function() {
                signedOutStart()
                mediator.connectedToHollin()
            } },
            { tag: "sign-in road", expected: "HomePage", steps: function() {
                signedOutStart()
                mediator.loginInProgress()
                compare(stack(), "LoadingPage | HomePage")
                mediator.signIn("ann@example.com", "Ann Example")
            } },
            { tag: "sign-out road", expected: "LoginPage | LogoutPage | HomePage", steps: function() {
                signedInStart()
                mediator.signOutRequested()
                compare(stack(), "LogoutPage | HomePage")
                mediator.loggedInState = 0
                mediator.loggedIn = false
            } },
            { tag: "sign-out cancelled", expected: "HomePage", steps: function() {
                signedInStart()
                mediator.signOutRequested()
                mediator.signOutAborted()
            } },
            { tag: "sign-out confirmation needs a sign-in", expected: "LoginPage | LoadingPage | HomePage",
              steps: function() { signedOutStart(); mediator.openSignOutConfirmationPage() } },
            { tag: "minimum version outranks no internet", expected: "MinimumVersionPage | HomePage", steps: function() {
                signedInStart()
                mediator.pendingNoInternetPageRequest = true
                raise("pendingMinimumVersionWarning")
            } },
            { tag: "dismissing the top warning uncovers the next", expected: "NoInternetPage | HomePage", steps: function() {
                signedInStart()
                mediator.pendingNoInternetPageRequest = true
                raise("pendingMinimumVersionWarning")
                win.dismissCurrentPage()
                compare(mediator.calls, ["warningPageDismissed:1"])
                verify(!mediator.pendingMinimumVersionWarning)
            } },
            { tag: "shutdown over no internet, not the other way", expected: "ShutdownPage | NoInternetPage | HomePage",
              steps: function() {
                signedInStart()
                raise("pendingNoInternetPageRequest")
                raise("pendingShutdownPageRequest")
                mediator.notificationPropertiesChanged()
            } },
            { tag: "OK on the shutdown page goes back to the no-internet page", expected: "NoInternetPage | HomePage",
              steps: function() {
                signedInStart()
                mediator.shutDownVelkClientsOnUpdate = false
                raise("pendingNoInternetPageRequest")
                raise("pendingShutdownPageRequest")
                mouseClick(child("updateButton"))
                compare(mediator.calls, ["warningPageDismissed:0"])
            } },
            { tag: "OK on the shutdown page while signed out asks for a sign-in",
              expected: "LoginPage | ShutdownPage | NoInternetPage | LoginPage | LoadingPage | HomePage", steps: function() {
                signedOutStart()
                mediator.shutDownVelkClientsOnUpdate = false
                raise("pendingNoInternetPageRequest")
                raise("pendingShutdownPageRequest")
                mouseClick(child("updateButton"))
            } },
            { tag: "a sign-in state leaves a warning page on top", expected: "ShutdownPage | HomePage", steps: function() {
                signedInStart()
                raise("pendingShutdownPageRequest")
                mediator.loggedInChanged()
            } },
            { tag: "resolved warning skips the login and loading pages", expected: "HomePage", steps: function() {
                signedOutStart()
                raise("pendingNoInternetPageRequest")
                mediator.signIn("ann@example.com", "Ann Example")
                compare(stack(), "NoInternetPage | LoginPage | LoadingPage | HomePage")
                win.popResolvedWarningPage()
            } },
            { tag: "second success page is not pushed", expected: "DiagnosticReportSuccessPage | LoadingPage | HomePage",
              steps: function() {
                mediator.openDiagnosticReportSuccessPage("first.zip")
                mediator.openDiagnosticReportSuccessPage("second.zip")
                compare(topPage().fileName, "first.zip")
            } },
            { tag: "dismissing the success page", expected: "LoadingPage | HomePage", steps: function() {
                mediator.openDiagnosticReportSuccessPage("first.zip")
                mouseClick(child("dismissButton"))
            } }
        ]
    }

    function test_roads(data) {
        data.steps()
        compare(stack(), data.expected)
    }

    function test_close_follows_canQuit() {
        mediator.canQuit = false
        win.close()
        verify(win.visible)
        compare(mediator.calls, [])
        mediator.canQuit = true
        win.close()
        compare(mediator.calls, ["windowClosing"])
    }
}
